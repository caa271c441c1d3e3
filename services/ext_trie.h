#pragma once
// A small set of words held as a radix tree, for the extension tests of the file-type tables.
// A folding set compares every character OR 0x20, so that ASCII capitals equal their small
// letters (digits and small letters are unchanged by it).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pressa::services {

// How a set compares characters; the value is the mask OR-ed into every character.
enum class TrieCase : uint16_t {
    Exact = 0,
    Folding = 0x20,
};

}  // namespace pressa::services

// One node: the characters it adds to a word, and its children by bucket. A child sits in
// bucket (first character of its key) mod 26; within a bucket no two children begin with the
// same character.
struct CExtTrieNode {
    static constexpr size_t kBuckets = 26;

    std::wstring key;       // folded; empty only in the root
    size_t offset = 0;      // where the key begins in the whole word
    bool terminal = false;  // a word of the set ends after this key
    std::array<std::vector<CExtTrieNode>, kBuckets> children;
};

class CExtTrie {
public:
    explicit CExtTrie(pressa::services::TrieCase mode = pressa::services::TrieCase::Folding);

    // Adds the word; a word already in the set, or the empty word, changes nothing.
    void Insert(std::wstring_view word);
    // Whether the word is in the set. The empty word never is.
    bool Find(std::wstring_view word) const;

    // Successful insertions; 0 for a set not filled yet.
    int WordCount() const { return wordCount_; }
    const CExtTrieNode& Root() const { return root_; }

private:
    wchar_t Fold(wchar_t c) const { return static_cast<wchar_t>(c | fold_); }

    int wordCount_ = 0;
    CExtTrieNode root_;
    wchar_t fold_;
};
