// The sub-command cursor of the Explorer command and the command map of the classic menu.
#include <gtest/gtest.h>

#include "shellext/command_state.h"

using pressa::shellext::CommandMap;
using pressa::shellext::kKindPdf;
using pressa::shellext::SubCommandCursor;

namespace pressa::test {
namespace {

TEST(SubCommandCursor, HandsOutWhatIsLeftFromThePosition) {
    struct Step {
        size_t count;
        size_t first, taken;  // expected
    };
    // One sub-command: ask for 2, then 1 (nothing left), reset, 1 again.
    SubCommandCursor cursor;
    const Step steps[] = {{2, 0, 1}, {1, 1, 0}, {0, 1, 0}};
    for (const Step& s : steps) {
        const auto take = cursor.Next(s.count, 1);
        EXPECT_EQ(take.first, s.first);
        EXPECT_EQ(take.taken, s.taken);
    }
    cursor.Reset();
    const auto again = cursor.Next(1, 1);
    EXPECT_EQ(again.first, 0u);
    EXPECT_EQ(again.taken, 1u);

    SubCommandCursor three;
    EXPECT_EQ(three.Next(2, 3).taken, 2u);
    const auto rest = three.Next(5, 3);
    EXPECT_EQ(rest.first, 2u);
    EXPECT_EQ(rest.taken, 1u);
    EXPECT_EQ(three.Next(1, 0).taken, 0u) << "a list that shrank below the cursor";
}

TEST(CommandMap, OnlyAnOffsetOfTheLastMenuSelectsAKind) {
    CommandMap map;
    EXPECT_FALSE(map.Resolve(0)) << "no menu yet";
    map.Set(0, kKindPdf);
    static const char verb[] = "open";
    struct Case {
        std::uintptr_t verb;
        std::optional<CompressKind> kind;
    };
    const Case cases[] = {
        {0, kKindPdf},
        {1, std::nullopt},
        {0x10000, std::nullopt},  // above the 16-bit range: a string
        {reinterpret_cast<std::uintptr_t>(verb), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(map.Resolve(c.verb), c.kind) << c.verb;
    map.Clear();
    EXPECT_FALSE(map.Resolve(0));
}

}  // namespace
}  // namespace pressa::test
