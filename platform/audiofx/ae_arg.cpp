/*
 * Implements argument sets as one map from key to a variant of string, bool, float, 64-bit and
 * 32-bit integer. Setters insert or overwrite, and getters return a value only when the key exists
 * and holds exactly the requested type. __gnrArg allocates a set. __releaseArg deletes it through
 * its friend access to the protected destructor.
 */
#include "platform/audiofx/ae_arg.h"

#include <map>
#include <variant>

namespace QAE {
namespace {

using Value = std::variant<std::string, bool, float, int64_t, int32_t>;

class CAEArg final : public IAEArg {
public:
    // Copying from itself is skipped, and a null source leaves this set empty rather than
    // unchanged.
    void CopyFrom(const IAEArg* other) override {
        if (other == this) return;
        // Every set in the process is made by __gnrArg, so the concrete type is known.
        const auto* src = static_cast<const CAEArg*>(other);
        values_ = src ? src->values_ : std::map<std::string, Value, std::less<>>{};
    }
    void SetString(const char* key, const char* text) override { Put(key, std::string(text ? text : "")); }
    void SetBool(const char* key, bool value) override { Put(key, value); }
    void SetFloat(const char* key, float value) override { Put(key, value); }
    void SetInt64(const char* key, int64_t value) override { Put(key, value); }
    void SetInt(const char* key, int32_t value) override { Put(key, value); }

    // A null key counts as absent. The transparent comparator lets count and find take a
    // string_view without building a std::string.
    bool Has(const char* key) const override { return key && values_.count(std::string_view(key)) > 0; }
    std::string GetString(const char* key, const std::string& fallback) const override {
        return Get<std::string>(key, fallback);
    }
    bool GetBool(const char* key, bool fallback) const override { return Get<bool>(key, fallback); }
    float GetFloat(const char* key, float fallback) const override { return Get<float>(key, fallback); }
    int64_t GetInt64(const char* key, int64_t fallback) const override { return Get<int64_t>(key, fallback); }
    int32_t GetInt(const char* key, int32_t fallback) const override { return Get<int32_t>(key, fallback); }

private:
    // A null key is ignored. An existing key is replaced even when its old value had another type.
    void Put(const char* key, Value value) {
        if (key) values_.insert_or_assign(std::string(key), std::move(value));
    }
    // The type must match exactly, because get_if does not convert: a key set with SetInt and read
    // with GetInt64 gives the fallback.
    template <typename T>
    T Get(const char* key, const T& fallback) const {
        if (!key) return fallback;
        auto it = values_.find(std::string_view(key));
        if (it == values_.end()) return fallback;
        const T* v = std::get_if<T>(&it->second);
        return v ? *v : fallback;
    }

    std::map<std::string, Value, std::less<>> values_;
};

}  // namespace

IAEArg* __gnrArg() { return new CAEArg(); }

void __releaseArg(IAEArg** arg) {
    if (!arg) return;
    delete *arg;
    *arg = nullptr;
}

}  // namespace QAE
