#pragma once
// Argument sets of the audio-effect library: a named bag of typed values that an effect
// reads its settings from. Callers make and free sets only through QAE::__gnrArg and
// QAE::__releaseArg, so the library stays the owner of their memory.
#include <cstdint>
#include <string>

namespace QAE {

// Effect kinds the engine asks for by number.
enum AEEffectType : int {
    AE_EFFECT_FORMAT = 0,  // sample format / channel / rate reduction
    AE_EFFECT_MIX = 2,     // background audio mixed in
    AE_EFFECT_SPEED = 5,   // tempo change
    AE_EFFECT_VOLUME = 6,  // gain
};

class IAEArg {
public:
    // Replaces every value of this set with the values of another set.
    virtual void CopyFrom(const IAEArg* other) = 0;
    virtual void SetString(const char* key, const char* text) = 0;
    virtual void SetBool(const char* key, bool value) = 0;
    virtual void SetFloat(const char* key, float value) = 0;
    virtual void SetInt64(const char* key, int64_t value) = 0;
    virtual void SetInt(const char* key, int32_t value) = 0;

    // Readers for the effects. A missing key, or one set with another type, gives the fallback.
    virtual bool Has(const char* key) const = 0;
    virtual std::string GetString(const char* key, const std::string& fallback = {}) const = 0;
    virtual bool GetBool(const char* key, bool fallback = false) const = 0;
    virtual float GetFloat(const char* key, float fallback = 0.0f) const = 0;
    virtual int64_t GetInt64(const char* key, int64_t fallback = 0) const = 0;
    virtual int32_t GetInt(const char* key, int32_t fallback = 0) const = 0;

protected:
    virtual ~IAEArg() = default;
    friend void __releaseArg(IAEArg** arg);
};

// A new, empty argument set owned by the caller until __releaseArg.
IAEArg* __gnrArg();
// Frees the set *arg (null is allowed) and clears the pointer.
void __releaseArg(IAEArg** arg);

}  // namespace QAE
