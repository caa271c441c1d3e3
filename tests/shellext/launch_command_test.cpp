// The two ways an extension starts the program, and where the list goes.
#include <gtest/gtest.h>

#include "shellext/launch_command.h"

using pressa::shellext::BuildLaunchCommand;
using pressa::shellext::kModeContextMenu;
using pressa::shellext::kModeExplorerCommand;
using pressa::shellext::kShowHide;
using pressa::shellext::kShowNormal;
using pressa::shellext::LaunchCommand;
using pressa::shellext::ListFolderIn;
using pressa::shellext::ProgramPathIn;

namespace pressa::test {
namespace {

// The Explorer command mode, and a mode given as the number 2, start the program hidden through
// cmd.exe from the system folder, using start with an empty title. The classic context menu mode
// starts the program directly and shows it normally.
TEST(LaunchCommand, EachModeStartsTheProgramItsOwnWay) {
    struct Case {
        int mode;
        const wchar_t* systemFolder;
        LaunchCommand expected;
    };
    const std::wstring program = L"C:\\Program Files\\X\\Pressa.exe";
    // The system folder gets a backslash only when it lacks one, so both spellings give the same
    // cmd.exe path.
    const Case cases[] = {
        {kModeExplorerCommand,
         L"C:\\Windows\\system32",
         {L"C:\\Windows\\system32\\cmd.exe",
          L"/c start \"\" \"C:\\Program Files\\X\\Pressa.exe\" compressimage AbCdEfGh12345678", kShowHide}},
        {2,
         L"C:\\Windows\\system32\\",
         {L"C:\\Windows\\system32\\cmd.exe",
          L"/c start \"\" \"C:\\Program Files\\X\\Pressa.exe\" compressimage AbCdEfGh12345678", kShowHide}},
        {kModeContextMenu,
         L"C:\\Windows\\system32",
         {L"C:\\Program Files\\X\\Pressa.exe", L"compressimage AbCdEfGh12345678", kShowNormal}},
    };
    for (const Case& c : cases) {
        const LaunchCommand command =
            BuildLaunchCommand(program, L"compressimage", L"AbCdEfGh12345678", c.mode, c.systemFolder);
        EXPECT_EQ(command.file, c.expected.file) << c.mode;
        EXPECT_EQ(command.parameters, c.expected.parameters) << c.mode;
        EXPECT_EQ(command.show, c.expected.show) << c.mode;
    }
}

// Both helpers add a backslash only where the folder lacks one; an empty data folder yields a list
// folder relative to the current folder.
TEST(LaunchCommand, FoldersOfTheProgramAndTheList) {
    EXPECT_EQ(ProgramPathIn(L"C:\\Program Files\\X\\"), L"C:\\Program Files\\X\\Pressa.exe");
    EXPECT_EQ(ProgramPathIn(L"C:\\Program Files\\X"), L"C:\\Program Files\\X\\Pressa.exe");
    EXPECT_EQ(ListFolderIn(L"C:\\ProgramData\\"), L"C:\\ProgramData\\Pressa\\temp\\");
    EXPECT_EQ(ListFolderIn(L"C:\\ProgramData"), L"C:\\ProgramData\\Pressa\\temp\\");
    EXPECT_EQ(ListFolderIn(L""), L"Pressa\\temp\\") << "unknown data folder: relative to the current folder";
}

}  // namespace
}  // namespace pressa::test
