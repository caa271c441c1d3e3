#include "services/ext_trie.h"

namespace {

size_t BucketOf(wchar_t folded) { return static_cast<uint32_t>(folded) % CExtTrieNode::kBuckets; }

template <class Node>
Node* ChildStartingWith(Node& parent, wchar_t folded) {
    for (auto& child : parent.children[BucketOf(folded)])
        if (child.key[0] == folded) return &child;
    return nullptr;
}

// Cuts the node's key after `at` characters: the tail, with the node's children and its end
// of word, becomes the node's only child.
void SplitNode(CExtTrieNode& node, size_t at) {
    CExtTrieNode tail;
    tail.key = node.key.substr(at);
    tail.offset = node.offset + at;
    tail.terminal = node.terminal;
    tail.children = std::move(node.children);
    node.children = {};
    node.key.resize(at);
    node.terminal = false;
    node.children[BucketOf(tail.key[0])].push_back(std::move(tail));
}

}  // namespace

CExtTrie::CExtTrie(pressa::services::TrieCase mode) : fold_(static_cast<wchar_t>(mode)) {}

void CExtTrie::Insert(std::wstring_view word) {
    if (word.empty()) return;
    // Descend to the node after which the rest of the word is to be added.
    CExtTrieNode* node = &root_;
    size_t pos = 0;
    for (;;) {
        CExtTrieNode* child = ChildStartingWith(*node, Fold(word[pos]));
        if (!child) break;
        const size_t rest = word.size() - pos;
        size_t matched = 1;
        while (matched < rest && matched < child->key.size() && child->key[matched] == Fold(word[pos + matched]))
            ++matched;
        if (matched < child->key.size()) {
            SplitNode(*child, matched);
            node = child;
            break;
        }
        node = child;
        if (matched == rest) {
            if (child->terminal) return;
            break;
        }
        pos += matched;
    }

    const size_t end = node->offset + node->key.size();
    if (end == word.size()) {
        node->terminal = true;
    } else {
        // Keys are stored folded, as every comparison folds: a word is always found again.
        CExtTrieNode added;
        added.key.reserve(word.size() - end);
        for (size_t i = end; i < word.size(); ++i) added.key.push_back(Fold(word[i]));
        added.offset = end;
        added.terminal = true;
        node->children[BucketOf(added.key[0])].push_back(std::move(added));
    }
    ++wordCount_;
}

bool CExtTrie::Find(std::wstring_view word) const {
    if (word.empty()) return false;
    const CExtTrieNode* node = &root_;
    size_t pos = 0;
    for (;;) {
        const CExtTrieNode* child = ChildStartingWith(*node, Fold(word[pos]));
        if (!child) return false;
        if (word.size() - pos < child->key.size()) return false;
        for (size_t i = 0; i < child->key.size(); ++i)
            if (child->key[i] != Fold(word[pos + i])) return false;
        pos += child->key.size();
        if (pos == word.size()) return child->terminal;
        node = child;
    }
}
