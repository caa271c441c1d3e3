// The program's controls in the kit's factory, their class tests, the boolean attribute rule
// and the loading of the global UI definitions.
#include <string>
#include <vector>

#include "platform/kit/skin.h"
#include "platform/kit/style.h"
#include "tests/ui/controls_fixture.h"
#include "ui/chat_edit.h"
#include "ui/combobox_ex.h"
#include "ui/control_attr.h"
#include "ui/edit_ex.h"
#include "ui/icon_ex.h"
#include "ui/stars_rating.h"
#include "ui/switch_control.h"
#include "ui/ui_def_loader.h"

using namespace pressa::test;

namespace {

class RegistrationTest : public ControlsTest {};

// Both tables are compared in full order; afterwards one control of each group is unregistered so
// RegisterControls has something to add on each side of the seam.
TEST_F(RegistrationTest, TableOrderAndWebEngineSeam) {
    std::vector<std::wstring> before, after;
    for (const auto& row : pressa::ui::ControlsBeforeWebEngine()) before.emplace_back(row.xmlName);
    for (const auto& row : pressa::ui::ControlsAfterWebEngine()) after.emplace_back(row.xmlName);
    EXPECT_EQ(before, (std::vector<std::wstring>{L"mclistviewex", L"header2", L"part", L"captionex", L"ctrlheader",
                                                 L"iconex"}));
    EXPECT_EQ(after, (std::vector<std::wstring>{L"wkeWebkit", L"imgex", L"comboboxEx", L"listboxEx", L"gifplayer",
                                                L"gif", L"switchcontrol", L"chatedit", L"edit2", L"starsrating"}));

    // The seam runs once, after the first group and before the second.
    SOUI::SApplication& app = *app_;
    // The lowercase comboboxex works for removal and lookup although the table spells comboboxEx,
    // since factories match names in any case.
    app.GetFactory().UnregisterFactory(L"iconex", SOUI::Window);
    app.GetFactory().UnregisterFactory(L"comboboxex", SOUI::Window);
    int seams = 0;
    // Inside the callback the first group, with iconex, is already registered and the second, with
    // comboboxex, is not yet.
    pressa::ui::RegisterControls(app, [&] {
        ++seams;
        EXPECT_TRUE(app.GetFactory().HasFactory(L"iconex", SOUI::Window));
        EXPECT_FALSE(app.GetFactory().HasFactory(L"comboboxex", SOUI::Window));
    });
    EXPECT_EQ(seams, 1);
    EXPECT_TRUE(app.GetFactory().HasFactory(L"comboboxex", SOUI::Window));
    // gif is registered as a skin as well as a window.
    EXPECT_TRUE(app.GetFactory().HasFactory(L"gif", SOUI::Skin));
}

// edit2 is first given a factory of plain SWindow; RegisterControls leaves it in place, so the
// created window does not test as edit2.
TEST_F(RegistrationTest, AnExistingFactoryIsNotReplaced) {
    SOUI::SApplication& app = *app_;
    app.GetFactory().UnregisterFactory(L"edit2", SOUI::Window);
    app.GetFactory().RegisterWindowFactory(L"edit2", [] { return new SOUI::SWindow; });
    pressa::ui::RegisterControls(app);
    SOUI::SWindow* w = app.CreateWindowByName(L"edit2");
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->IsClass(L"edit2"));
    w->Release();
}

// Elements are named in mixed case and still created, while IsClass accepts only the exact
// spelling of each class and its bases, e.g. comboboxEx but not comboboxex.
TEST_F(RegistrationTest, NamesMatchInAnyCaseButClassTestsAsSpelled) {
    Host(R"(<COMBOBOXEX name="cb" pos="0,0,@100,@24"/><ListBoxEx name="lb" pos="0,30,@100,@60"/>
            <Edit2 name="ed" pos="0,100,@100,@24"/><CHATEDIT name="chat" pos="0,130,@100,@24"/>
            <StarsRating name="stars" pos="0,160,@100,@24"/><SwitchControl name="sw" pos="0,190,@40,@20"/>
            <IconEx name="icon" pos="0,220,@24,@24"/>)");
    struct Case {
        const wchar_t* element;
        std::vector<const wchar_t*> is;
        std::vector<const wchar_t*> isNot;
    } cases[] = {
        {L"cb", {L"comboboxEx", L"combobase", L"window"}, {L"comboboxex", L"combobox", L"listbox"}},
        {L"lb", {L"listboxEx", L"listbox", L"div", L"window"}, {L"listboxex"}},
        {L"ed", {L"edit2", L"edit", L"richedit", L"window"}, {L"Edit2"}},
        {L"chat", {L"chatedit", L"richedit", L"window"}, {L"edit"}},
        {L"stars", {L"starsrating", L"window"}, {L"starsRating"}},
        {L"sw", {L"switchcontrol", L"sliderbar", L"progress", L"window"}, {L"switchControl"}},
        {L"icon", {L"iconex", L"icon", L"img", L"window"}, {L"iconEx"}},
    };
    for (const Case& c : cases) {
        SOUI::SWindow* w = host_->FindChildByName(c.element);
        ASSERT_NE(w, nullptr) << c.element;
        for (const wchar_t* n : c.is) EXPECT_TRUE(w->IsClass(n)) << c.element << " is " << SOUI::S_CW2A(n);
        for (const wchar_t* n : c.isNot) EXPECT_FALSE(w->IsClass(n)) << c.element << " is not " << SOUI::S_CW2A(n);
    }
    EXPECT_NE(host_->FindChildByName2<SComboBoxEx>(L"cb"), nullptr);
}

// Only 0 and false, in any letter case and with surrounding blanks or tabs ignored, read as false;
// empty text, no and 00 read as true.
TEST(ParseAttrBoolTest, OnlyZeroAndFalseAreFalseSpacesAside) {
    struct Case {
        const wchar_t* text;
        bool value;
    } cases[] = {{L"0", false},   {L"false", false},   {L"FALSE", false}, {L"False", false},
                 {L" 0 ", false}, {L"\tfalse", false}, {L"1", true},      {L"true", true},
                 {L"", true},     {L"no", true},       {L"00", true}};
    for (const Case& c : cases) EXPECT_EQ(pressa::ui::ParseAttrBool(c.text), c.value) << SOUI::S_CW2A(c.text);
}

// ---- global UI definitions ------------------------------------------------------------------

class UiDefLoaderTest : public ControlsTest {
protected:
    // The resources folder of the source tree given by PRESSA_SOURCE_DIR.
    std::string Module() const { return std::string(std::getenv("PRESSA_SOURCE_DIR")) + "/resources"; }
    // Both pools are reset so counts and lookups start from nothing.
    static void EmptyPools() {
        SOUI::SSkinPoolMgr::getSingleton().Reset();
        SOUI::SStylePoolMgr::getSingleton().Reset();
    }
};

// A reference must have the form type:name; without the colon Load fails before adding any skin,
// an unknown name fails too, and only UIDEFGLOBAL:global_skin fills the pool.
TEST_F(UiDefLoaderTest, AReferenceWithoutColonFailsWithoutTouchingAnyPool) {
    EmptyPools();
    SOUI::SAutoRefPtr<SSouiResourceLoader> skins;
    skins.Attach(new SSouiResourceLoader(SSouiResourceLoader::Kind::Skin));
    EXPECT_FALSE(skins->Load(Module(), L"global_skin"));
    EXPECT_EQ(SOUI::SSkinPoolMgr::getSingleton().GetGlobalPool()->GetCount(), 0);
    EXPECT_FALSE(skins->Load(Module(), L"UIDEFGLOBAL:no_such_definition"));
    EXPECT_TRUE(skins->Load(Module(), L"UIDEFGLOBAL:global_skin"));
    EXPECT_NE(SOUI::GETSKIN(L"gs_field_frame"), nullptr);
}

TEST_F(UiDefLoaderTest, ThemeStylesTakeOnlyTheCurrentThemesBlock) {
    // The probe definition holds three theme blocks with their own classes and a class shared by
    // default and dark.
    AddLayouts({{"UIDEFGLOBAL:themes_probe", R"(<themeStyle>
        <style theme="default"><class name="only_default" colorText="#010101"/><class name="shared" colorText="#111111"/></style>
        <style theme="dark"><class name="only_dark" colorText="#020202"/><class name="shared" colorText="#222222"/></style>
        <style theme="panda"><class name="only_panda" colorText="#030303"/></style></themeStyle>)"}});
    EmptyPools();
    SOUI::SAutoRefPtr<SSouiResourceLoader> themes;
    themes.Attach(new SSouiResourceLoader(SSouiResourceLoader::Kind::ThemeStyle));
    // The theme is set before Load, which keeps only the dark block: two styles, and shared with
    // dark's colour.
    themes->SetTheme(L"dark");
    ASSERT_TRUE(themes->Load(Module(), L"UIDEFGLOBAL:themes_probe"));
    SOUI::SStylePool* pool = SOUI::SStylePoolMgr::getSingleton().GetGlobalPool();
    EXPECT_EQ(pool->GetCount(), 2);
    EXPECT_TRUE(pool->GetStyle(L"only_dark"));
    EXPECT_FALSE(pool->GetStyle(L"only_default"));
    EXPECT_STREQ(pool->GetStyle(L"shared").attribute("colorText").value(), "#222222");
}

TEST_F(UiDefLoaderTest, StartUpLoadsTheFourDefinitionsAndReleasesTheirProviders) {
    EmptyPools();
    GlobalUiDefLoaders loaders;
    LoadGlobalUiDefs(loaders, Module());
    // Four loaders are made; the string loader stays empty.
    EXPECT_TRUE(loaders.skin && loaders.style && loaders.themeStyle && loaders.color);
    EXPECT_FALSE(loaders.string);
    // gs_switch_thumb from the skin definition and a style from the style definition show both
    // were read.
    EXPECT_NE(SOUI::GETSKIN(L"gs_switch_thumb"), nullptr);
    EXPECT_TRUE(SOUI::SStylePoolMgr::getSingleton().GetStyle(L"ft-wryh-13--ct-333333"));
    EXPECT_STREQ(SOUI::SStylePoolMgr::getSingleton().GetStyle(L"gts_mask_bkgnd").attribute("colorBkgnd").value(),
                 "#0000004C")
        << "the default theme's block";
    COLORREF border = 0;
    // Named colours from the colour definition are now known to the application.
    EXPECT_TRUE(app_->GetNamedColor(L"border", border));
    COLORREF font = 0;
    EXPECT_TRUE(app_->GetNamedColor(L"font_nm", font));

    // Each loader put a provider of the program's resources in the chain; releasing the
    // record takes them out again.
    SOUI::SAutoRefPtr<SOUI::SResProviderFiles> probe;
    probe.Attach(new SOUI::SResProviderFiles);
    ReleaseGlobalUiDefs(loaders);
    // After release every loader member is null again.
    EXPECT_FALSE(loaders.skin || loaders.style || loaders.themeStyle || loaders.color);
    EXPECT_TRUE(app_->HasResource(L"UIDEFGLOBAL", L"global_skin")) << "the test's own provider stays";
}

}  // namespace
