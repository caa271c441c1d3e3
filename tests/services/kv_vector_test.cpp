// The keyed vector: positions and keys stay in step through erasures, aliases and clears.
#include <gtest/gtest.h>

#include <string>

#include "services/kv_vector.h"

namespace {

using Kv = KvVector<std::wstring, int>;

// Checks the invariant that every key in Index() points below Count() to a value equal to what Get
// returns. ASSERT stops at the first dangling position, so At is never called out of range.
void ExpectConsistent(const Kv& kv) {
    for (const auto& [key, index] : kv.Index()) {
        ASSERT_LT(index, kv.Count()) << "key points past the end";
        EXPECT_EQ(kv.Get(key), kv.At(static_cast<size_t>(index)));
    }
}

TEST(KvVector, EraseAtKeepsEveryRemainingKeyOnItsValue) {
    struct Case {
        size_t erase;
        std::vector<int> left;
    };
    // Erasing a position shifts the later values down, so keys that pointed past it must move by
    // one. Position 9 is past the end and erases nothing.
    for (Case c : {Case{0, {20, 30, 40}}, Case{2, {10, 20, 40}}, Case{3, {10, 20, 30}}, Case{9, {10, 20, 30, 40}}}) {
        SCOPED_TRACE(c.erase);
        Kv kv;
        kv.Add(L"d", 10);
        kv.Add(L"b", 20);
        kv.Add(L"a", 30);
        kv.Add(L"c", 40);
        kv.EraseAt(c.erase);
        EXPECT_EQ(kv.Values(), c.left);
        ExpectConsistent(kv);
    }
}

TEST(KvVector, LookupsAndTheMissingKey) {
    Kv kv;
    kv.Add(L"b", 1);
    kv.Add(L"a", 2);
    EXPECT_EQ(kv.IndexOf(L"a"), 1u);
    // A missing key gives the all-ones 32-bit value rather than throwing.
    EXPECT_EQ(kv.IndexOf(L"z"), 0xFFFFFFFFull);
    // Keys() comes out in key order while positions follow insertion order, which is why a sits at
    // position 1.
    EXPECT_EQ(kv.Keys(), (std::vector<std::wstring>{L"a", L"b"}));
    try {
        kv.Get(L"z");
        FAIL() << "no exception";
    } catch (const KvMissingKey& e) {
        // Get, unlike IndexOf, throws KvMissingKey for an absent key, and Text() carries a fixed
        // wide message.
        EXPECT_STREQ(e.Text(), L"call KvVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key");
    }
    // A key added again keeps its position and takes the new value.
    kv.Add(L"b", 5);
    EXPECT_EQ(kv.Count(), 2u);
    EXPECT_EQ(kv.At(0), 5);
    // Keys compare by code units: case matters.
    kv.Add(L"A", 3);
    EXPECT_EQ(kv.Count(), 3u);
}

TEST(KvVector, AnAliasFindsTheSameValueAndGoesWithIt) {
    Kv kv;
    kv.Add(L"/music/a.ape", 1);
    kv.Add(L"/music/b.mp3", 2);
    // An alias needs an existing target and a name that is still free. /missing has no entry, and
    // /cache/a.wav is already taken by the first alias.
    EXPECT_TRUE(kv.AddAlias(L"/music/a.ape", L"/cache/a.wav"));
    EXPECT_FALSE(kv.AddAlias(L"/missing", L"/cache/x.wav"));
    EXPECT_FALSE(kv.AddAlias(L"/music/b.mp3", L"/cache/a.wav"));
    EXPECT_EQ(kv.Get(L"/cache/a.wav"), 1);
    // Erasing through the alias removes the shared value together with its first key, and b.mp3
    // moves down from position 1 to 0.
    EXPECT_TRUE(kv.Erase(L"/cache/a.wav"));
    EXPECT_FALSE(kv.Contains(L"/music/a.ape"));
    EXPECT_EQ(kv.IndexOf(L"/music/b.mp3"), 0u);
    ExpectConsistent(kv);
    // Clear leaves neither values nor keys behind.
    kv.Clear();
    EXPECT_EQ(kv.Count(), 0u);
    EXPECT_TRUE(kv.Keys().empty());
}

}  // namespace
