// The headless file chooser: scripted answers in order, what it was asked, picks it refuses
// as the native chooser would, and closing it from another handler while it runs.
#include <string>
#include <vector>

#include "platform/kit/file_chooser.h"
#include "tests/platform/kit/kit_fixture.h"

using namespace SOUI;
using pressa::kit::FileChooser;
using pressa::kit::FileChooserRequest;

namespace {

// Each test starts and ends with an empty answer queue, so answers scripted in one test never
// reach the next; a_ is a file in the temporary folder, b_ is a file with an upper-case extension
// in its "sub" folder, and sub_ is that folder.
class FileChooserTest : public pressa::test::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        FileChooser::ClearAnswers();
        a_ = S_CA2W(dir_.write("a.jpg", "x").string());
        b_ = S_CA2W(dir_.write("sub/b.PNG", "x").string());
        sub_ = S_CA2W((dir_ / "sub").string());
    }
    void TearDown() override {
        FileChooser::ClearAnswers();
        KitTest::TearDown();
    }
    // Each call builds a fresh chooser with no parent window, so only the static answer queue
    // carries state from one Run to the next.
    bool Run(const FileChooserRequest& r, std::vector<SStringW>& out) {
        auto chooser = FileChooser::Create();
        return chooser->Run(nullptr, r, out);
    }
    SStringW a_, b_, sub_;
};

TEST_F(FileChooserTest, WithoutAnAnswerItIsCancelledAndRemembersTheRequest) {
    FileChooserRequest r;
    r.multiSelect = true;
    r.initialFolder = sub_;
    r.filters = {{L"图片", L"*.jpg;*.png"}};
    // The output starts non-empty to show that a cancelled run empties it instead of leaving the
    // old entries behind.
    std::vector<SStringW> out = {L"stale"};
    EXPECT_FALSE(Run(r, out));
    EXPECT_TRUE(out.empty());
    FileChooserRequest seen = FileChooser::LastRequest();
    EXPECT_TRUE(seen.multiSelect);
    EXPECT_EQ(seen.initialFolder, sub_);
    ASSERT_EQ(seen.filters.size(), 1u);
    EXPECT_EQ(seen.filters[0].pattern, L"*.jpg;*.png");
}

TEST_F(FileChooserTest, PicksArriveInOrderAndAnswersAreUsedOnce) {
    FileChooserRequest files;
    files.multiSelect = true;
    // Two answers are queued: the first Run takes the pick and the second Run takes the cancel,
    // which leaves nothing pending, so each answer is used once.
    FileChooser::QueuePick({b_, a_});
    FileChooser::QueueCancel();
    std::vector<SStringW> out;
    EXPECT_TRUE(Run(files, out));
    EXPECT_EQ(out, (std::vector<SStringW>{b_, a_}));
    EXPECT_FALSE(Run(files, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(FileChooser::PendingAnswers(), 0);
}

TEST_F(FileChooserTest, PicksTheNativeChooserCouldNotMakeAreRefused) {
    SStringW missing = sub_ + L"/missing.jpg";
    // For each case, folders, multi and mustExist set up the request and pick is the scripted
    // answer; accepted means Run returns true with out equal to pick, and otherwise out is empty;
    // an empty pick counts as accepted.
    struct Case {
        const char* what;
        bool folders, multi, mustExist;
        std::vector<SStringW> pick;
        bool accepted;
    } cases[] = {
        {"one file", false, false, true, {a_}, true},
        {"two files, one allowed", false, false, true, {a_, b_}, false},
        {"a folder in file mode", false, true, true, {sub_}, false},
        {"a missing file", false, false, true, {missing}, false},
        {"a missing file that need not exist", false, false, false, {missing}, true},
        {"a folder", true, false, true, {sub_}, true},
        {"a file in folder mode", true, false, true, {a_}, false},
        {"a relative path", false, false, true, {L"a.jpg"}, false},
        {"nothing", false, false, true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileChooserRequest r;
        r.pickFolders = c.folders;
        r.multiSelect = c.multi;
        r.mustExist = c.mustExist;
        FileChooser::QueuePick(c.pick);
        std::vector<SStringW> out;
        EXPECT_EQ(Run(r, out), c.accepted);
        // LastRefusal is empty exactly when the pick was accepted.
        EXPECT_EQ(FileChooser::LastRefusal().empty(), c.accepted);
        if (c.accepted) EXPECT_EQ(out, c.pick);
        else EXPECT_TRUE(out.empty());
    }
}

TEST_F(FileChooserTest, ClosingWhileOpenCancels) {
    auto chooser = FileChooser::Create();
    // The answer is queued before Run and needs a pointer to the chooser, while chooser keeps
    // ownership.
    FileChooser* self = chooser.get();
    bool sawOpen = false;
    // The answer runs inside Run, so IsOpen is true there; the Close call makes Run return false
    // and discard the path the answer wrote, even though the answer returned true.
    FileChooser::QueueAnswer([&](const FileChooserRequest&, std::vector<SStringW>& out) {
        sawOpen = self->IsOpen();
        out = {a_};
        self->Close();  // as the modal stack closes an open picker
        return true;
    });
    std::vector<SStringW> out;
    EXPECT_FALSE(chooser->Run(nullptr, FileChooserRequest(), out));
    EXPECT_TRUE(sawOpen);
    EXPECT_FALSE(chooser->IsOpen());
    EXPECT_TRUE(out.empty());
}

}  // namespace
