// The translator: texts by context, language changes reaching live windows.
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;

namespace {

// Installs an "en" translator where one source text has a different translation per context and
// another exists only in the other context.
class Translator : public pressa::test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        pugi::xml_document doc;
        doc.load_string(R"(<language name="en">
            <context name="text"><item src="确定">OK</item><item src="首页">Home</item><item src="关闭">Close</item></context>
            <context name="other"><item src="确定">Confirm</item><item src="只在别处">Elsewhere</item></context></language>)");
        auto* en = new STranslator;
        // Setup stops if the language element cannot be loaded.
        ASSERT_TRUE(en->Load(doc.child("language")));
        app_->GetTranslator().InstallTranslator(en);
        en->Release();
    }
};

// Lookup order, per the cases below: the given context first, then any context, then the source
// text unchanged; an empty source stays empty.
TEST_F(Translator, LooksUpByContextThenAnyContext) {
    STranslatorMgr& tr = app_->GetTranslator();
    EXPECT_EQ(tr.tr(L"确定", L"text"), L"确定") << "no language selected: the source text";
    tr.SetLanguage(L"en");
    const struct {
        const wchar_t* src;
        const wchar_t* ctx;
        const wchar_t* expect;
    } cases[] = {
        {L"确定", L"text", L"OK"},
        {L"确定", L"other", L"Confirm"},
        {L"只在别处", L"text", L"Elsewhere"},
        {L"没有翻译", L"text", L"没有翻译"},
        {L"", L"text", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(tr.tr(c.src, c.ctx), c.expect) << SOUI::S_CW2A(c.src);
    EXPECT_EQ(TR(L"首页", L"text"), L"Home");
    // Selecting a language with no installed translator gives back the source text.
    tr.SetLanguage(L"fr");
    EXPECT_EQ(TR(L"首页", L"text"), L"首页") << "a language that is not installed translates nothing";
    // Uninstalling succeeds once; the second call finds no "en" translator left.
    EXPECT_TRUE(tr.UninstallTranslator(L"en"));
    EXPECT_FALSE(tr.UninstallTranslator(L"en"));
}

TEST_F(Translator, LanguageChangesRetranslateLiveWindows) {
    // trCtx="text" makes the layout's texts look up translations in the "text" context.
    auto host = MakeHost(R"(<SOUI width="300" height="100" title="确定" trCtx="text"><root>
        <button name="ok" size="-1,-1">确定</button>
        <imgbtn name="close" pos="200,0,@20,@20" tip="关闭"/>
        <tabctrl name="tab" pos="0,40,-0,-0" tabHeight="20"><page title="首页"/></tabctrl></root></SOUI>)");
    SWindow* ok = host->FindChildByName(L"ok");
    EXPECT_EQ(ok->GetWindowText(), L"确定");
    int widthCn = ok->GetWindowRect().Width();

    app_->GetTranslator().SetLanguage(L"en");
    host->UpdateLayoutNow();
    EXPECT_EQ(ok->GetWindowText(), L"OK");
    // TRUE asks for the stored source text rather than the translated one.
    EXPECT_EQ(ok->GetWindowText(TRUE), L"确定") << "the source text is kept";
    EXPECT_NE(ok->GetWindowRect().Width(), widthCn) << "a wrapping element is laid out for the new text";
    EXPECT_EQ(host->FindChildByName(L"close")->GetToolTipText(), L"Close");
    EXPECT_EQ(host->FindChildByName2<STabCtrl>(L"tab")->GetItem(0)->GetTitle(), L"Home");

    // Texts set from code are translated too, and follow later changes.
    ok->SetWindowText(L"首页");
    // Text set from code is stored as source and shown translated under the current language.
    EXPECT_EQ(ok->GetWindowText(), L"Home");
    // Clearing the language brings back the source texts at once, with no layout update in
    // between.
    app_->GetTranslator().SetLanguage(L"");
    EXPECT_EQ(ok->GetWindowText(), L"首页");
    EXPECT_EQ(host->FindChildByName(L"close")->GetToolTipText(), L"关闭");
}

}  // namespace
