// Attributes, value parsing, resources, named values, style pools and the object factory.
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;

namespace {

// Gives the tests below the kit fixture's app_ and MakeHost under a suite name of their own.
class Attributes : public pressa::test::KitTest {};

TEST_F(Attributes, SetAttributeAnswersHandledUnknownOrInvalid) {
    auto host = MakeHost(R"(<SOUI width="200" height="100"><root>
        <window name="w" pos="0,0,@10,@10"/><img name="i"/><progress name="p"/></root></SOUI>)");
    struct Case {
        const wchar_t* element;
        const wchar_t* name;
        const wchar_t* value;
        HRESULT expect;
    };
    // SetAttribute answers S_OK when the value is taken, E_INVALIDARG when the name is known but
    // the value does not parse, and E_FAIL for a name the element does not have; "POS" shows that
    // attribute names match without case.
    const Case cases[] = {
        {L"w", L"pos", L"10,10,@5,@5", S_OK},
        {L"w", L"POS", L"1,2", S_OK},
        {L"w", L"pos", L"1,2,3", E_INVALIDARG},
        {L"w", L"pos", L"garbage", E_INVALIDARG},
        {L"w", L"size", L"10", E_INVALIDARG},
        {L"w", L"colorText", L"#ff0000", S_OK},
        {L"w", L"padding", L"1,2,3,4", S_OK},
        {L"w", L"padding", L"1,2,3", E_INVALIDARG},
        {L"w", L"nosuchattribute", L"1", E_FAIL},
        {L"w", L"text", L"hello", S_OK},
        {L"i", L"SRC", L"IMG:missing", E_INVALIDARG},
        {L"i", L"skin", L"no_such_skin", S_OK},
        {L"p", L"value", L"50", S_OK},
        {L"p", L"nosuchattribute", L"1", E_FAIL},
    };
    for (const Case& c : cases) {
        SWindow* w = host->FindChildByName(c.element);
        ASSERT_NE(w, nullptr);
        // The streamed name and value tell which case failed.
        EXPECT_EQ(w->SetAttribute(c.name, c.value), c.expect) << SOUI::S_CW2A(c.name) << "=" << SOUI::S_CW2A(c.value);
    }
    // The colour set through "colorText" is read back through "colortext", as it was written.
    EXPECT_EQ(host->FindChildByName(L"w")->GetAttribute(L"colortext"), L"#ff0000");
    // An attribute the element does not have reads back empty.
    EXPECT_TRUE(host->FindChildByName(L"w")->GetAttribute(L"nosuchattribute").empty());
    // The progress bar's own "value" attribute reached its value.
    EXPECT_EQ(host->FindChildByName2<SProgress>(L"p")->GetValue(), 50);
}

TEST_F(Attributes, ColoursParse) {
    app_->SetNamedColor(L"border", RGBA(1, 2, 3, 255));
    // Three hex digits each double, "#abc" giving aa, bb and cc; eight digits carry alpha last;
    // "@color/" names come from SetNamedColor; a wrong length, a bad digit, an unknown name or
    // empty text all give CR_INVALID.
    const std::pair<const wchar_t*, COLORREF> cases[] = {
        {L"#FF0000", RGBA(255, 0, 0, 255)},
        {L"#00000055", RGBA(0, 0, 0, 0x55)},
        {L"#abc", RGBA(0xaa, 0xbb, 0xcc, 255)},
        {L"rgb(1,2,3)", RGBA(1, 2, 3, 255)},
        {L"RGBA(1,2,3,4)", RGBA(1, 2, 3, 4)},
        {L"@color/border", RGBA(1, 2, 3, 255)},
        {L"@color/none", CR_INVALID},
        {L"#12345", CR_INVALID},
        {L"#GG0000", CR_INVALID},
        {L"nonsense", CR_INVALID},
        {L"", CR_INVALID},
    };
    for (auto [text, expect] : cases) EXPECT_EQ(ParseColor(text), expect) << SOUI::S_CW2A(text);
}

TEST_F(Attributes, FontsAcceleratorsAndBooleansParse) {
    FontDesc base = FontDesc::Default();
    // Keys in the font text override the base one by one; italic is not named, so it keeps the
    // base's off.
    FontDesc f = FontDesc::Parse(L"face:宋体,size:14,bold:1,underline:1", base);
    EXPECT_EQ(f.face, L"宋体");
    EXPECT_EQ(f.size, 14);
    EXPECT_TRUE(f.bold);
    EXPECT_TRUE(f.underline);
    EXPECT_FALSE(f.italic);
    // "adding" grows the base size rather than setting it, so a base of 12 becomes 14.
    EXPECT_EQ(FontDesc::Parse(L"adding:2", base).size, base.size + 2);
    EXPECT_EQ(FontDesc::Parse(L"size:0", base).size, base.size) << "a zero size keeps the base";

    // A key name or letter gives the virtual key, and each modifier ORs its flag in; a modifier
    // with no key, an unknown name or empty text give 0.
    const std::pair<const wchar_t*, DWORD> accels[] = {
        {L"esc", VK_ESCAPE},
        {L"Enter", VK_RETURN},
        {L"n", 'N'},
        {L"ctrl+a", 'A' | ACCEL_CTRL},
        {L"shift+F5", (VK_F1 + 4) | ACCEL_SHIFT},
        {L"ctrl+alt+del", VK_DELETE | ACCEL_CTRL | ACCEL_ALT},
        {L"ctrl+", 0},
        {L"what", 0},
        {L"", 0},
    };
    for (auto [text, expect] : accels) EXPECT_EQ(ParseAccelerator(text), expect) << SOUI::S_CW2A(text);

    // Zero, false in any case, empty text and " no " read as false; 1, true, yes and 2 read as
    // true.
    for (const wchar_t* t : {L"0", L"false", L"FALSE", L"", L" no "}) EXPECT_FALSE(ParseBool(t)) << SOUI::S_CW2A(t);
    for (const wchar_t* t : {L"1", L"true", L"yes", L"2"}) EXPECT_TRUE(ParseBool(t)) << SOUI::S_CW2A(t);
}

TEST_F(Attributes, ResourcesAreFoundByTypeAndNameWithoutCase) {
    // Resources are keyed "TYPE:name"; the lookups below change the case of both.
    AddResources({{"LAYOUT:Dlg_Main", "<SOUI/>"}, {"UIDEF:init", "<uidef/>"}});
    pugi::xml_document doc;
    EXPECT_TRUE(app_->LoadXmlDocument(doc, L"layout:dlg_main"));
    // Without a type the name is looked for as a LAYOUT.
    EXPECT_TRUE(app_->LoadXmlDocument(doc, L"DLG_MAIN")) << "a name alone is a LAYOUT";
    EXPECT_TRUE(app_->LoadXmlDocument(doc, L"init", L"uidef"));
    EXPECT_FALSE(app_->LoadXmlDocument(doc, L"LAYOUT:missing"));
    // The name exists, but only under LAYOUT, so the IMG lookup fails.
    EXPECT_FALSE(app_->LoadXmlDocument(doc, L"IMG:dlg_main"));
}

// An index entry whose path climbs out of the resource folder with "..", or names an absolute
// path, is not offered, though the file exists.
TEST_F(Attributes, IndexEntriesCannotLeaveTheirFolder) {
    pressa::test::TempDir outer("pressa-kit-outer");
    outer.write("secret.xml", "<SOUI/>");
    outer.write("res/index.xml", R"(<resource><LAYOUT>
        <file name="up" path="../secret.xml"/><file name="abs" path=")" +
                                     (outer / "secret.xml").string() + R"("/>
        <file name="ok" path="ok.xml"/></LAYOUT></resource>)");
    outer.write("res/ok.xml", "<SOUI/>");
    // The provider is reference counted, so it ends with Release rather than delete.
    auto* p = new SResProviderFiles;
    ASSERT_TRUE(p->Init((outer / "res").string()));
    EXPECT_FALSE(p->HasResource(L"LAYOUT", L"up"));
    EXPECT_FALSE(p->HasResource(L"LAYOUT", L"abs"));
    EXPECT_TRUE(p->HasResource(L"layout", L"OK"));
    p->Release();
}

TEST_F(Attributes, NamedIdsAndStringsReachElements) {
    const SNamedID ids[] = {{L"btn_back", 10}, {L"moudle_gifcompress", 5}};
    // The count tells InitIdMap how many entries of the array to read.
    app_->InitIdMap(ids, 2);
    app_->SetNamedString(L"title_dlg", L"砾森图片压缩弹窗");
    auto host = MakeHost(R"(<SOUI width="200" height="100" title="@string/title_dlg"><root>
        <button name="btn_back"/><window name="moudle_gifcompress" id="99"/><text name="t" text="@string/title_dlg"/>
        <button name="ok" id="IDOK"/></root></SOUI>)");
    EXPECT_EQ(host->FindChildByName(L"btn_back")->GetID(), 10);
    EXPECT_EQ(host->FindChildByID(10), host->FindChildByName(L"btn_back"));
    // The map would give 5, but the layout's explicit id is used.
    EXPECT_EQ(host->FindChildByName(L"moudle_gifcompress")->GetID(), 99) << "an id in the layout wins";
    // A symbolic id such as IDOK resolves to its constant.
    EXPECT_EQ(host->FindChildByName(L"ok")->GetID(), IDOK);
    EXPECT_EQ(host->FindChildByName(L"t")->GetWindowText(), L"砾森图片压缩弹窗");
    // The "@string/" reference resolves in the host's title as well as in a child's text.
    EXPECT_EQ(host->GetWindowText(), L"砾森图片压缩弹窗");
    // An unknown name maps to 0.
    EXPECT_EQ(app_->Name2ID(L"nothing"), 0);
}

TEST_F(Attributes, StyleClassesComeFromTheNewestPool) {
    pugi::xml_document g;
    g.load_string(
        R"(<style><class name="cls_txt" colorText="#111111" padding="1"/><class name="cls_only_global" alpha="10"/></style>)");
    // The global pool holds cls_txt with colour, padding and cls_only_global.
    SStylePoolMgr::getSingleton().GetGlobalPool()->Init(g.child("style"));

    pugi::xml_document t;
    t.load_string(R"(<themeStyle>
        <style theme="panda"><class name="cls_txt" colorText="#333333"/></style>
        <style theme="default"><class name="cls_txt" colorText="#222222"/></style>
        <style theme="default"><class name="cls_txt" colorText="#444444"/></style></themeStyle>)");
    SAutoRefPtr<SStylePool> own;
    own.Attach(new SStylePool);
    // Only blocks whose theme is "default" are read; the two default blocks name one class between
    // them, hence a count of 1.
    EXPECT_TRUE(own->InitTheme(t.child("themeStyle"), L"default"));
    EXPECT_EQ(own->GetCount(), 1);
    SAutoRefPtr<SStylePool> none;
    none.Attach(new SStylePool);
    // "Default" differs in case from every theme in the XML, so nothing is loaded.
    EXPECT_FALSE(none->InitTheme(t.child("themeStyle"), L"Default")) << "theme names match exactly";

    auto host = MakeHost(R"(<SOUI width="100" height="100"><root>
        <text name="a" class="cls_txt"/><text name="b" class="cls_txt" colorText="#555555"/></root></SOUI>)");
    // With only the global pool, the class gives #111111.
    EXPECT_EQ(host->FindChildByName(L"a")->GetStyle().crText[0], RGBA(0x11, 0x11, 0x11, 255));
    EXPECT_EQ(host->FindChildByName(L"b")->GetStyle().crText[0], RGBA(0x55, 0x55, 0x55, 255)) << "own attribute wins";

    // The pool pushed last is consulted first for children created from now on.
    SStylePoolMgr::getSingleton().PushStylePool(own);
    SWindow* c = host->GetRoot()->CreateChildren(L"<text name=\"c\" class=\"cls_txt\"/>");
    ASSERT_NE(c, nullptr);
    // Of the two default blocks, the first one's #222222 is used.
    EXPECT_EQ(c->GetStyle().crText[0], RGBA(0x22, 0x22, 0x22, 255))
        << "the first matching theme block, over the global class";
    // Only the global cls_txt has padding, and that padding is not used here.
    EXPECT_EQ(c->GetStyle().GetPadding(100), CRect()) << "a class in a newer pool replaces the global one whole";
    EXPECT_TRUE(SStylePoolMgr::getSingleton().PopStylePool(own));
    // The pool has already been popped, so a second pop finds nothing.
    EXPECT_FALSE(SStylePoolMgr::getSingleton().PopStylePool(own));
    SWindow* d = host->GetRoot()->CreateChildren(L"<text name=\"d\" class=\"cls_txt\"/>");
    // With the pool gone, new children fall back to the global class.
    EXPECT_EQ(d->GetStyle().crText[0], RGBA(0x11, 0x11, 0x11, 255));
}

// A button subclass registered under the class name "customBtn", with SButton as its base.
class SCustomButton : public SButton {
    SOUI_CLASS_NAME(SCustomButton, SButton, L"customBtn")
};

TEST_F(Attributes, FactoryMatchesNamesWithoutCaseAndClassTestsFollowTheBases) {
    EXPECT_TRUE(app_->RegisterWindowClass<SCustomButton>());
    // Registering the same class name again leaves the first factory in place and answers false.
    EXPECT_FALSE(app_->RegisterWindowClass<SCustomButton>()) << "an existing factory is kept";
    // The factory finds "customBtn" from upper-case text.
    SWindow* w = app_->CreateWindowByName(L"CUSTOMBTN");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->IsClass(L"customBtn"));
    EXPECT_FALSE(w->IsClass(L"custombtn")) << "the class test compares names as spelled";
    // IsClass also answers true for each base class name up to "window".
    EXPECT_TRUE(w->IsClass(L"button"));
    EXPECT_TRUE(w->IsClass(L"window"));
    EXPECT_FALSE(w->IsClass(L"check"));
    w->Release();
    EXPECT_EQ(app_->CreateWindowByName(L"nosuchclass"), nullptr);
    ISkinObj* s = app_->CreateSkinByName(L"ColorRect");
    ASSERT_NE(s, nullptr);
    // A skin created as "ColorRect" reports the class "colorrect".
    EXPECT_TRUE(s->IsClass(L"colorrect"));
    s->Release();
    ISkinObj* gif = app_->CreateSkinByName(L"gif");
    ASSERT_NE(gif, nullptr);
    // The "gif" name creates a skin whose class chain includes "skinani".
    EXPECT_TRUE(gif->IsClass(L"skinani"));
    gif->Release();
}

TEST_F(Attributes, ChildrenAreCreatedFoundAndDestroyed) {
    auto host = MakeHost(R"(<SOUI width="200" height="200"><root>
        <window name="box"><text name="deep" tip="提示">你好</text></window></root></SOUI>)");
    SWindow* box = host->FindChildByName(L"box");
    // Two elements are created side by side under box; the return value is the later one.
    SWindow* added = box->CreateChildren(L"<button name=\"b1\">one</button><link name=\"l1\">two</link>");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->GetName(), L"l1") << "the last element created";
    // The text from the layout plus the two new ones.
    EXPECT_EQ(box->GetChildrenCount(), 3);
    // deep sits under root and box; depth 1 does not reach it, depth 2 does.
    EXPECT_EQ(host->FindChildByName(L"deep", 1), nullptr) << "depth limits the search";
    EXPECT_NE(host->FindChildByName(L"deep", 2), nullptr);
    EXPECT_EQ(host->GetRoot()->FindChildByClass(L"link"), added);
    EXPECT_EQ(host->GetRoot()->FindChildByText(L"你好")->GetName(), L"deep");
    EXPECT_EQ(host->GetRoot()->FindChildByToolTip(L"提示")->GetName(), L"deep");
    EXPECT_NE(host->FindChildByName2<SButton>(L"b1"), nullptr);
    EXPECT_EQ(host->FindChildByName2<SCheckBox>(L"b1"), nullptr) << "typed search checks the class";

    int destroyed = 0;
    SWindow* deep = host->FindChildByName(L"deep");
    // Counts destroy notifications so the test can check there was exactly one.
    deep->GetEventSet()->subscribeEvent(EVT_SWND_DESTROY, [&](EventArgs*) { return ++destroyed, true; });
    // The handle is kept so it can be looked up after the window is gone.
    SWND deepSwnd = deep->GetSwnd();
    EXPECT_TRUE(host->GetRoot()->FindChildByName(L"box")->DestroyChild(deep));
    EXPECT_EQ(destroyed, 1);
    // The handle no longer maps to a window.
    EXPECT_EQ(SWindow::GetWindowFromSwnd(deepSwnd), nullptr);
    EXPECT_EQ(host->FindChildByName(L"deep"), nullptr);
    EXPECT_FALSE(box->DestroyChild(box)) << "only a child can be destroyed";
    // Markup that does not parse creates nothing and returns null.
    EXPECT_EQ(box->CreateChildren(L"<not xml"), nullptr);
}

}  // namespace
