/*
 * Converts tag sets between FFmpeg dictionaries and the engine's wide-string maps, and orders map
 * keys by UTF-16 code units so the order is the same on every platform. Reading checks each value
 * with the UTF-8 validator to choose between UTF-8 and GB18030 decoding. Writing takes its
 * encoding from a flag that the output-path helper derives from the file extension. A media record
 * counts as valid when it has usable audio, usable video or subtitles.
 */
#include "engine/media_info.h"

#include "engine/engine_text.h"

extern "C" {
#include <libavutil/dict.h>

using pressa::engine::EngineGb18030ToWide;
using pressa::engine::EngineWideToGb18030;
using pressa::engine::MCTagMap;
}

namespace {

// The UTF-16 code unit sequence's first unit and, for a supplementary character, its second.
void Utf16Units(wchar_t c, uint32_t& hi, uint32_t& lo) {
    // A supplementary character is split the way UTF-16 splits it. For U+1F600 the subtraction
    // leaves 0xF600, so hi is 0xD83D and lo is 0xDE00. A BMP character keeps its value in hi, with
    // lo set to 0.
    auto cp = static_cast<uint32_t>(c);
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
        cp -= 0x10000;
        hi = 0xD800 + (cp >> 10);
        lo = 0xDC00 + (cp & 0x3FF);
    } else {
        hi = cp;
        lo = 0;
    }
}

}  // namespace

namespace pressa::engine {

bool MCUtf16Less::operator()(const std::wstring& a, const std::wstring& b) const {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Only the first differing character decides the order. For U+1F600 against U+FF61, the
        // high units 0xD83D and 0xFF61 put the emoji first, which is the opposite of code point
        // order.
        if (a[i] == b[i]) continue;
        uint32_t ah, al, bh, bl;
        Utf16Units(a[i], ah, al);
        Utf16Units(b[i], bh, bl);
        if (ah != bh) return ah < bh;
        return al < bl;
    }
    return a.size() < b.size();
}

}  // namespace pressa::engine

bool MCMediaInfo::IsValid() const {
    if (hasAudio && audio.sampleRate != 0 && audio.channels != 0) return true;
    if (hasVideo && video.width != 0 && video.height != 0) return true;
    return hasSubtitle != 0;
}

bool IsValidUtf8Text(const std::string& text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    bool wide = false;
    while (i < n) {
        unsigned char c = s[i];
        // ASCII bytes pass and do not set wide, so pure ASCII text returns false and goes to the
        // GB18030 decoder, which reads ASCII the same way.
        if (c < 0x80) {
            ++i;
            continue;
        }
        wide = true;
        // Second-byte ranges of Unicode's well-formed sequences: they exclude overlong forms,
        // surrogates and code points beyond U+10FFFF.
        int len;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c == 0xE0) {
            len = 3;
            lo = 0xA0;
        } else if (c == 0xED) {
            len = 3;
            hi = 0x9F;
        } else if (c >= 0xE1 && c <= 0xEF) len = 3;
        else if (c == 0xF0) {
            len = 4;
            lo = 0x90;
        } else if (c == 0xF4) {
            len = 4;
            hi = 0x8F;
        } else if (c >= 0xF1 && c <= 0xF3) len = 4;
        else return false;  // stray continuation, C0/C1 overlong leads, 5/6-byte and F5..FF leads
        // A sequence cut off by the end of the text fails: a lone E4 B8 needs three bytes, but
        // only two remain.
        if (i + len > n) return false;
        // Only the second byte has a narrowed range. E0 80 80 (overlong) fails because 0x80 is
        // below 0xA0, and ED A0 80 (a surrogate) fails because 0xA0 is above 0x9F.
        if (s[i + 1] < lo || s[i + 1] > hi) return false;
        for (int k = 2; k < len; ++k) {
            if (s[i + k] < 0x80 || s[i + k] > 0xBF) return false;
        }
        i += len;
    }
    return wide;
}

void ReadMediaTags(MCTagMap& tags, const AVDictionary* dict, bool overwrite) {
    if (!dict) return;
    const AVDictionaryEntry* e = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and each call continues after
    // the previous one.
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        std::string key = e->key ? e->key : "";
        for (char& ch : key) {
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        }
        std::string value = e->value ? e->value : "";
        std::wstring wkey = EngineUtf8ToWide(key);
        std::wstring wvalue = IsValidUtf8Text(value) ? EngineUtf8ToWide(value) : EngineGb18030ToWide(value);
        // Upper-casing can make two keys equal, such as "title" and "TITLE", so the overwrite rule
        // also decides between entries of one dictionary.
        if (overwrite) tags.insert_or_assign(std::move(wkey), std::move(wvalue));
        else tags.emplace(std::move(wkey), std::move(wvalue));
    }
}

AVDictionary* WriteMediaTags(const MCTagMap& tags, bool asUtf8) {
    // This stays null when tags is empty, because av_dict_set is what allocates the dictionary.
    AVDictionary* dict = nullptr;
    for (const auto& [key, value] : tags) {
        std::string k = asUtf8 ? EngineWideToUtf8(key) : EngineWideToGb18030(key);
        std::string v = asUtf8 ? EngineWideToUtf8(value) : EngineWideToGb18030(value);
        // Entries are set in the map's UTF-16 key order. Two keys that convert to the same bytes
        // leave the later value.
        av_dict_set(&dict, k.c_str(), v.c_str(), 0);
    }
    return dict;
}

bool IsWavOrAacExtension(const std::wstring& path) {
    std::wstring ext = EngineFileExtensionW(path);
    return ext == L"wav" || ext == L"aac";
}

namespace pressa::engine {

AVDictionary* WriteMediaTagsForOutput(const MCTagMap& tags, const std::wstring& outputPath) {
    return WriteMediaTags(tags, !IsWavOrAacExtension(outputPath));
}

}  // namespace pressa::engine
