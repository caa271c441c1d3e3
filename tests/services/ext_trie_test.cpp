// The extension set: case folding, words that are prefixes of others, repeated and empty
// words, letters and digits sharing a bucket, the shape of the tree after a split, and a long
// run of random words against a plain set.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "services/ext_trie.h"
#include "services/text.h"

namespace {

using pressa::services::TrieCase;

TEST(ExtTrieTest, AnswersAfterInsertions) {
    // Each case inserts its words in order into a fresh trie, then checks the count of distinct
    // words, the words that must be found and those that must not.
    struct Case {
        const char* name;
        TrieCase mode;
        std::vector<std::wstring> inserted;
        int count;
        std::vector<std::wstring> found;
        std::vector<std::wstring> missing;
    };
    // Buckets are chosen by character code modulo 26. In the letters-and-digits case, '3' (51) and
    // 'g' (103) both land in 25, and '0' (48) and 'd' (100) both land in 22, so the missing words
    // mix the tails of bucket mates. In the folding case, A_B folds to a_b, which is already held,
    // so the count stays 2.
    const Case cases[] = {
        {"folding: capitals equal small letters",
         TrieCase::Folding,
         {L"MP4", L"mkv"},
         2,
         {L"mp4", L"Mp4", L"MP4", L"MKV", L"mKv"},
         {L"mp", L"mp44", L"mpeg4", L"m", L"kv"}},
        {"exact: case matters", TrieCase::Exact, {L"MP4", L"mkv"}, 2, {L"MP4", L"mkv"}, {L"mp4", L"Mp4", L"MKV"}},
        {"a shorter word after a longer one",
         TrieCase::Folding,
         {L"m2ts", L"m2t"},
         2,
         {L"m2ts", L"m2t", L"M2TS"},
         {L"m2", L"m", L"m2tss", L"m2tt"}},
        {"a longer word after a shorter one",
         TrieCase::Folding,
         {L"m2t", L"m2ts"},
         2,
         {L"m2ts", L"m2t"},
         {L"m2", L"m2tss"}},
        {"words parting inside a key",
         TrieCase::Folding,
         {L"mpeg", L"mpg", L"mp4", L"m4v", L"m4b"},
         5,
         {L"mpeg", L"mpg", L"mp4", L"m4v", L"m4b"},
         {L"mp", L"m4", L"mpe", L"mpgg", L"m4a"}},
        {"a word already there, in any case", TrieCase::Folding, {L"m4v", L"mp4", L"M4V", L"m4v"}, 2, {L"m4v"}, {}},
        {"a prefix inserted twice after its split",
         TrieCase::Folding,
         {L"m2ts", L"m2t", L"m2t", L"M2T"},
         2,
         {L"m2t", L"m2ts"},
         {}},
        {"letters and digits in one bucket",
         TrieCase::Folding,
         {L"3gp", L"gxf", L"0a", L"dv"},
         4,
         {L"3gp", L"gxf", L"0a", L"dv"},
         {L"3xf", L"ggp", L"0v", L"da"}},
        {"characters folding does not lower",
         TrieCase::Folding,
         {L"a_b", L"a@b", L"A_B"},
         2,
         {L"a_b", L"a@b", L"A@B"},
         {L"a_", L"ab"}},
        {"the empty word is never held", TrieCase::Folding, {L"", L"ts"}, 1, {L"ts"}, {L"", L"t"}},
        {"an empty set", TrieCase::Folding, {}, 0, {}, {L"mp4", L""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh trie for each case, so no case sees the words of another.
        CExtTrie trie(c.mode);
        for (const std::wstring& word : c.inserted) trie.Insert(word);
        EXPECT_EQ(trie.WordCount(), c.count);
        for (const std::wstring& word : c.found) EXPECT_TRUE(trie.Find(word)) << WStringToUtf8(word);
        for (const std::wstring& word : c.missing) EXPECT_FALSE(trie.Find(word)) << WStringToUtf8(word);
    }
}

TEST(ExtTrieTest, APrefixSplitsTheLongerWordsNodeAndEndsOnItsHead) {
    CExtTrie trie;
    trie.Insert(L"M2TS");
    trie.Insert(L"m2t");
    // Root buckets are indexed by character modulo 26; 'm' is 109, so it lands in bucket 5.
    const auto& bucket = trie.Root().children[L'm' % 26];
    ASSERT_EQ(bucket.size(), 1u);
    // Inserting m2t after M2TS cuts the single node holding the whole word into a head, m2t, that
    // now ends a word, and a child holding the rest.
    const CExtTrieNode& head = bucket[0];
    EXPECT_EQ(head.key, L"m2t");  // stored lower-cased
    EXPECT_EQ(head.offset, 0u);
    EXPECT_TRUE(head.terminal);
    const auto& tails = head.children[L's' % 26];
    ASSERT_EQ(tails.size(), 1u);
    EXPECT_EQ(tails[0].key, L"s");
    // offset is where the key starts in the full word. The head begins at 0 and is three
    // characters long, so the tail begins at 3. 's' is 115, so the tail sits in bucket 11.
    EXPECT_EQ(tails[0].offset, 3u);
    EXPECT_TRUE(tails[0].terminal);
    // Counting every bucket of the head proves the split left no second copy of the tail anywhere.
    size_t children = 0;
    for (const auto& b : head.children) children += b.size();
    EXPECT_EQ(children, 1u);
}

TEST(ExtTrieTest, AgreesWithAPlainSetOverManyRandomWords) {
    // A small alphabet makes many shared prefixes, splits and shared buckets ('3' and 'g').
    const std::wstring alphabet = L"mM2gG3tT_";
    std::mt19937 random(20240611);
    auto randomWord = [&] {
        // Words are 1 to 5 characters long: 1 plus a remainder from 0 to 4.
        std::wstring word(1 + random() % 5, L' ');
        for (auto& c : word) c = alphabet[random() % alphabet.size()];
        return word;
    };
    auto folded = [](std::wstring word) {
        // Setting the 0x20 bit turns M, G and T into m, g and t and leaves the small letters and
        // the digits as they are, so the reference set holds one form per word regardless of case.
        for (auto& c : word) c = static_cast<wchar_t>(c | 0x20);
        return word;
    };
    CExtTrie trie;
    std::set<std::wstring> reference;
    // Each round inserts one word and probes another, so lookups are checked against every
    // intermediate state. ASSERT stops at the first disagreement and prints its probe.
    for (int i = 0; i < 3000; ++i) {
        const std::wstring word = randomWord();
        trie.Insert(word);
        reference.insert(folded(word));
        const std::wstring probe = randomWord();
        ASSERT_EQ(trie.Find(probe), reference.count(folded(probe)) == 1) << WStringToUtf8(probe);
    }
    // After all rounds, the number of distinct folded words must match and every held word must
    // still be found.
    EXPECT_EQ(trie.WordCount(), static_cast<int>(reference.size()));
    for (const std::wstring& word : reference) EXPECT_TRUE(trie.Find(word)) << WStringToUtf8(word);
}

}  // namespace
