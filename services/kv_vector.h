#pragma once
// KvVector: values kept in insertion order, found by key through an ordered index.
//
// Every key maps to the position of its value; a position may carry more than one key (an
// alias), and every position has at least one. The container does no locking of its own:
// `Lock()` hands out a mutex for owners that share it between threads.
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

// Thrown by KvVector::Get for an absent key; Text() is the wide text that names the fault.
class KvMissingKey : public std::out_of_range {
public:
    static constexpr const wchar_t* kText = L"call KvVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key";
    KvMissingKey() : std::out_of_range("KvVector::Get: the key is absent") {}
    const wchar_t* Text() const noexcept { return kText; }
};

template <class KEY, class VALUE>
class KvVector {
public:
    // What IndexOf answers for an absent key: 2^32 - 1.
    static constexpr uint64_t npos = 0xFFFFFFFFull;
    // Appends the value under the key. A key already present keeps its position and gets the
    // new value there, so that no position is left without a key.
    void Add(const KEY& key, VALUE value) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            values_[static_cast<size_t>(it->second)] = std::move(value);
            return;
        }
        values_.push_back(std::move(value));
        index_.emplace(key, static_cast<uint64_t>(values_.size() - 1));
    }

    // Makes `alias` find the value of `key`. False (nothing changes) when the key is absent
    // or the alias is already a key.
    bool AddAlias(const KEY& key, const KEY& alias) {
        auto it = index_.find(key);
        if (it == index_.end() || index_.count(alias)) return false;
        index_.emplace(alias, it->second);
        return true;
    }

    uint64_t IndexOf(const KEY& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? npos : it->second;
    }
    bool Contains(const KEY& key) const { return index_.count(key) != 0; }

    VALUE& Get(const KEY& key) {
        auto it = index_.find(key);
        if (it == index_.end()) throw KvMissingKey();
        return values_[static_cast<size_t>(it->second)];
    }
    const VALUE& Get(const KEY& key) const { return const_cast<KvVector*>(this)->Get(key); }

    VALUE& At(size_t index) { return values_.at(index); }
    const VALUE& At(size_t index) const { return values_.at(index); }
    size_t Count() const { return values_.size(); }
    bool Empty() const { return values_.empty(); }

    // Removes the value at `index` with every key that points at it; the keys of the values
    // behind it move down with them. An index at or past the count changes nothing.
    void EraseAt(size_t index) {
        if (index >= values_.size()) return;
        const uint64_t gone = index;
        for (auto it = index_.begin(); it != index_.end();) {
            if (it->second == gone) {
                it = index_.erase(it);
                continue;
            }
            if (it->second > gone) --it->second;
            ++it;
        }
        values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(index));
    }

    // Removes the value of `key` (and its other keys); false when the key is absent.
    bool Erase(const KEY& key) {
        uint64_t i = IndexOf(key);
        if (i == npos) return false;
        EraseAt(static_cast<size_t>(i));
        return true;
    }

    void Clear() {
        values_.clear();
        index_.clear();
    }

    // All keys in key order.
    std::vector<KEY> Keys() const {
        std::vector<KEY> keys;
        keys.reserve(index_.size());
        for (const auto& kv : index_) keys.push_back(kv.first);
        return keys;
    }
    // The key index itself, in key order.
    const std::map<KEY, uint64_t>& Index() const { return index_; }
    const std::vector<VALUE>& Values() const { return values_; }

    std::mutex& Lock() const { return lock_; }

private:
    std::vector<VALUE> values_;
    std::map<KEY, uint64_t> index_;
    mutable std::mutex lock_;
};
