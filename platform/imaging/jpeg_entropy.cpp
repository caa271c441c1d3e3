// The Huffman re-coder reads the coded scan twice: once to count how often each symbol of
// each table occurs, once to write every symbol again with the code of the table built from
// those counts. The extra bits after each symbol (the coefficient values) are copied as they
// are, so no coefficient is ever rebuilt. Marker and table layout follow ITU-T T.81: the
// canonical codes of Annex C, the decoding procedure of F.2.2.3 and the table construction
// of Annex K.2 (with K.3's limit of 16 bits).
#include "platform/imaging/jpeg_entropy.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace pressa::imaging {
namespace {

constexpr int kLookupBits = 9;
constexpr int kSlots = 8;  // DC tables 0-3, then AC tables 0-3

struct HuffTable {
    std::array<uint8_t, 17> bits{};  // bits[l]: how many codes have l bits
    std::vector<uint8_t> values;     // symbols in code order
};

// Table-driven decoder of one Huffman table: the codes of up to kLookupBits bits from one
// look-up, longer ones through the per-length limits of F.2.2.3.
class HuffDecoder {
public:
    bool Build(const HuffTable& t) {
        lookup_.fill(0);
        values_ = t.values;
        int code = 0;
        size_t k = 0;
        for (int len = 1; len <= 16; ++len) {
            offset_[len] = static_cast<int>(k) - code;
            for (int i = 0; i < t.bits[len]; ++i, ++k, ++code) {
                if (k >= values_.size() || code >= (1 << len)) return false;
                if (len <= kLookupBits) {
                    const int shift = kLookupBits - len;
                    for (int s = 0; s < (1 << shift); ++s)
                        lookup_[size_t((code << shift) | s)] = uint16_t((len << 8) | values_[k]);
                }
            }
            maxcode_[len] = t.bits[len] ? code - 1 : -1;
            code <<= 1;
        }
        return k == values_.size();
    }

    template <class Reader>
    int Decode(Reader& r) const {
        const uint16_t hit = lookup_[r.Peek(kLookupBits)];
        if (hit) {
            r.Skip(hit >> 8);
            return hit & 0xFF;
        }
        for (int len = kLookupBits + 1; len <= 16; ++len) {
            const int code = static_cast<int>(r.Peek(len));
            if (code <= maxcode_[len]) {
                r.Skip(len);
                return values_[size_t(offset_[len] + code)];
            }
        }
        return -1;
    }

private:
    std::array<uint16_t, 1 << kLookupBits> lookup_{};  // (length << 8) | symbol, 0: longer code
    std::array<int, 17> maxcode_{};
    std::array<int, 17> offset_{};
    std::vector<uint8_t> values_;
};

// Reads the coded bits of a scan, taking stuffed zero bytes out and stopping at the first
// marker. Past the end it gives zero bits and remembers that it did.
class BitReader {
public:
    BitReader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}

    uint32_t Peek(int n) {
        if (count_ < n) Fill();
        return static_cast<uint32_t>(buf_ >> (64 - n));
    }
    void Skip(int n) {
        buf_ <<= n;
        count_ -= n;
    }
    uint32_t Get(int n) {
        if (n == 0) return 0;
        const uint32_t v = Peek(n);
        Skip(n);
        return v;
    }
    // Whether bits beyond the coded data were consumed.
    bool Overrun() const { return padding_ > count_; }
    // The marker right after the coded data; null when coded bytes are left over or no
    // marker follows.
    const uint8_t* EndMarker() {
        if (!atMarker_ && count_ <= 56) Fill();
        if (!atMarker_) return nullptr;
        const int unread = count_ - padding_;
        return unread >= 0 && unread < 8 ? p_ : nullptr;
    }

private:
    void Fill() {
        while (count_ <= 56) {
            uint8_t b = 0;
            if (atMarker_ || p_ >= end_) {
                padding_ += 8;
            } else if (*p_ == 0xFF) {
                if (p_ + 1 < end_ && p_[1] == 0) {
                    b = 0xFF;
                    p_ += 2;
                } else {
                    atMarker_ = true;
                    continue;
                }
            } else {
                b = *p_++;
            }
            buf_ |= uint64_t(b) << (56 - count_);
            count_ += 8;
        }
    }

    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t buf_ = 0;
    int count_ = 0;
    int padding_ = 0;
    bool atMarker_ = false;
};

// Writes coded bits, stuffing a zero byte after every 0xFF.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    void Put(uint32_t bits, int n) {
        if (n == 0) return;
        acc_ = (acc_ << n) | (bits & ((1u << n) - 1));
        count_ += n;
        while (count_ >= 8) {
            const auto b = static_cast<char>((acc_ >> (count_ - 8)) & 0xFF);
            out_.push_back(b);
            if (b == '\xFF') out_.push_back('\0');
            count_ -= 8;
        }
        acc_ &= (uint64_t(1) << count_) - 1;
    }
    // Pads the last byte with one bits, as the standard asks.
    void Flush() {
        if (count_ > 0) Put((1u << (8 - count_)) - 1, 8 - count_);
    }

private:
    std::string& out_;
    uint64_t acc_ = 0;
    int count_ = 0;
};

struct Encoder {
    std::array<uint16_t, 256> code{};
    std::array<uint8_t, 256> size{};
};

Encoder MakeEncoder(const HuffTable& t) {
    Encoder e;
    int code = 0;
    size_t k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < t.bits[len]; ++i, ++k, ++code) {
            e.code[t.values[k]] = static_cast<uint16_t>(code);
            e.size[t.values[k]] = static_cast<uint8_t>(len);
        }
        code <<= 1;
    }
    return e;
}

// The table of Annex K.2 for the given symbol counts: code lengths from repeatedly joining
// the two least frequent entries (a reserved extra symbol keeps any code from being all one
// bits), lengths above 16 folded back as in K.3, the reserved symbol's code dropped.
bool OptimalTable(const std::array<uint64_t, 256>& counts, HuffTable& table) {
    std::array<uint64_t, 257> freq{};
    std::copy(counts.begin(), counts.end(), freq.begin());
    freq[256] = 1;
    std::array<int, 257> codesize{};
    std::array<int, 257> others;
    others.fill(-1);
    for (;;) {
        int c1 = -1, c2 = -1;
        uint64_t v = std::numeric_limits<uint64_t>::max();
        for (int i = 0; i <= 256; ++i)
            if (freq[size_t(i)] && freq[size_t(i)] <= v) {
                v = freq[size_t(i)];
                c1 = i;
            }
        v = std::numeric_limits<uint64_t>::max();
        for (int i = 0; i <= 256; ++i)
            if (freq[size_t(i)] && freq[size_t(i)] <= v && i != c1) {
                v = freq[size_t(i)];
                c2 = i;
            }
        if (c2 < 0) break;
        freq[size_t(c1)] += freq[size_t(c2)];
        freq[size_t(c2)] = 0;
        for (++codesize[size_t(c1)]; others[size_t(c1)] >= 0;) {
            c1 = others[size_t(c1)];
            ++codesize[size_t(c1)];
        }
        others[size_t(c1)] = c2;
        for (++codesize[size_t(c2)]; others[size_t(c2)] >= 0;) {
            c2 = others[size_t(c2)];
            ++codesize[size_t(c2)];
        }
    }
    std::array<int, 258> lengths{};
    for (int s : codesize)
        if (s > 0) ++lengths[size_t(s)];
    for (int i = 257; i > 16; --i) {
        while (lengths[size_t(i)] > 0) {
            int j = i - 2;
            while (j > 0 && lengths[size_t(j)] == 0) --j;
            if (j <= 0) return false;
            lengths[size_t(i)] -= 2;
            lengths[size_t(i - 1)] += 1;
            lengths[size_t(j + 1)] += 2;
            lengths[size_t(j)] -= 1;
        }
    }
    int longest = 16;
    while (longest > 0 && lengths[size_t(longest)] == 0) --longest;
    if (longest == 0) return false;
    --lengths[size_t(longest)];
    table = HuffTable{};
    for (int l = 1; l <= 16; ++l) table.bits[size_t(l)] = static_cast<uint8_t>(lengths[size_t(l)]);
    for (int s = 1; s <= 256; ++s)
        for (int v2 = 0; v2 < 256; ++v2)
            if (codesize[size_t(v2)] == s) table.values.push_back(static_cast<uint8_t>(v2));
    return !table.values.empty();
}

struct Component {
    int id = 0, h = 1, v = 1;
};

struct ScanComponent {
    int frameIndex = 0;
    int dcSlot = 0, acSlot = 4;
};

struct Layout {
    int width = 0, height = 0, hmax = 1, vmax = 1;
    std::vector<Component> frame;
    std::vector<ScanComponent> scan;
};

int CeilDiv(int a, int b) { return (a + b - 1) / b; }

uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Walks every symbol of the scan, calling sink(slot, symbol, extra bits, their count).
template <class Sink>
bool WalkScan(const Layout& layout, const std::array<HuffDecoder, kSlots>& decoders, BitReader& r, Sink&& sink) {
    struct Unit {
        const HuffDecoder* dc;
        const HuffDecoder* ac;
        int dcSlot, acSlot;
    };
    std::vector<Unit> mcu;
    long mcus = 0;
    if (layout.scan.size() == 1) {
        const ScanComponent& s = layout.scan[0];
        const Component& c = layout.frame[size_t(s.frameIndex)];
        const long across = CeilDiv(CeilDiv(layout.width * c.h, layout.hmax), 8);
        const long down = CeilDiv(CeilDiv(layout.height * c.v, layout.vmax), 8);
        mcus = across * down;
        mcu.push_back({&decoders[size_t(s.dcSlot)], &decoders[size_t(s.acSlot)], s.dcSlot, s.acSlot});
    } else {
        mcus = long(CeilDiv(layout.width, 8 * layout.hmax)) * CeilDiv(layout.height, 8 * layout.vmax);
        for (const ScanComponent& s : layout.scan) {
            const Component& c = layout.frame[size_t(s.frameIndex)];
            for (int i = 0; i < c.h * c.v; ++i)
                mcu.push_back({&decoders[size_t(s.dcSlot)], &decoders[size_t(s.acSlot)], s.dcSlot, s.acSlot});
        }
        if (mcu.size() > 10) return false;
    }
    for (long m = 0; m < mcus; ++m) {
        for (const Unit& u : mcu) {
            const int dc = u.dc->Decode(r);
            if (dc < 0 || dc > 15) return false;
            sink(u.dcSlot, dc, r.Get(dc), dc);
            for (int k = 1; k < 64;) {
                const int rs = u.ac->Decode(r);
                if (rs < 0) return false;
                const int run = rs >> 4, size = rs & 15;
                if (size == 0) {
                    sink(u.acSlot, rs, 0u, 0);
                    if (run != 15) break;  // end of block
                    k += 16;
                    continue;
                }
                k += run;
                if (k > 63) return false;
                sink(u.acSlot, rs, r.Get(size), size);
                ++k;
            }
        }
        if (r.Overrun()) return false;
    }
    return true;
}

bool ParseFrame(const uint8_t* seg, size_t len, Layout& layout) {
    if (len < 6 || seg[0] != 8) return false;  // 8-bit samples only
    layout.height = Be16(seg + 1);
    layout.width = Be16(seg + 3);
    const int n = seg[5];
    if (layout.width == 0 || layout.height == 0 || n < 1 || n > 4 || len != size_t(6 + 3 * n)) return false;
    layout.frame.clear();
    for (int i = 0; i < n; ++i) {
        Component c;
        c.id = seg[6 + 3 * i];
        c.h = seg[7 + 3 * i] >> 4;
        c.v = seg[7 + 3 * i] & 15;
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
        layout.hmax = std::max(layout.hmax, c.h);
        layout.vmax = std::max(layout.vmax, c.v);
        layout.frame.push_back(c);
    }
    return true;
}

bool ParseTables(const uint8_t* seg, size_t len, std::array<HuffTable, kSlots>& tables,
                 std::array<bool, kSlots>& have) {
    size_t pos = 0;
    while (pos < len) {
        if (pos + 17 > len) return false;
        const int cls = seg[pos] >> 4, id = seg[pos] & 15;
        if (cls > 1 || id > 3) return false;
        HuffTable t;
        size_t total = 0;
        for (int l = 1; l <= 16; ++l) {
            t.bits[size_t(l)] = seg[pos + size_t(l)];
            total += t.bits[size_t(l)];
        }
        pos += 17;
        if (total > 256 || pos + total > len) return false;
        t.values.assign(seg + pos, seg + pos + total);
        pos += total;
        tables[size_t(cls * 4 + id)] = std::move(t);
        have[size_t(cls * 4 + id)] = true;
    }
    return true;
}

bool ParseScan(const uint8_t* seg, size_t len, Layout& layout, const std::array<bool, kSlots>& have) {
    if (len < 1) return false;
    const int n = seg[0];
    if (n < 1 || len != size_t(4 + 2 * n) || size_t(n) != layout.frame.size()) return false;
    // Sequential: the whole spectrum, no successive approximation.
    if (seg[1 + 2 * n] != 0 || seg[2 + 2 * n] != 63 || seg[3 + 2 * n] != 0) return false;
    layout.scan.clear();
    for (int i = 0; i < n; ++i) {
        ScanComponent s;
        s.frameIndex = -1;
        for (size_t f = 0; f < layout.frame.size(); ++f)
            if (layout.frame[f].id == seg[1 + 2 * i]) s.frameIndex = int(f);
        s.dcSlot = seg[2 + 2 * i] >> 4;
        s.acSlot = 4 + (seg[2 + 2 * i] & 15);
        if (s.frameIndex < 0 || s.dcSlot > 3 || s.acSlot > 7 || !have[size_t(s.dcSlot)] || !have[size_t(s.acSlot)])
            return false;
        layout.scan.push_back(s);
    }
    return true;
}

}  // namespace

bool OptimiseJpegHuffman(std::string_view jpeg, std::string& out) {
    const auto* data = reinterpret_cast<const uint8_t*>(jpeg.data());
    const size_t size = jpeg.size();
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;

    std::string head;  // the segments kept as they are, in their order
    std::array<HuffTable, kSlots> tables;
    std::array<bool, kSlots> have{};
    Layout layout;
    bool sawFrame = false;
    size_t pos = 2;
    const uint8_t* sos = nullptr;
    size_t sosLength = 0;
    while (!sos) {
        if (pos + 4 > size || data[pos] != 0xFF) return false;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        const size_t len = Be16(data + pos + 2);
        if (len < 2 || pos + 2 + len > size) return false;
        const uint8_t* seg = data + pos + 4;
        const size_t segLen = len - 2;
        switch (marker) {
            case 0xC0:
            case 0xC1:
                if (sawFrame || !ParseFrame(seg, segLen, layout)) return false;
                sawFrame = true;
                head.append(jpeg.substr(pos, 2 + len));
                break;
            case 0xC4:
                if (!ParseTables(seg, segLen, tables, have)) return false;
                break;
            case 0xDD:  // restart interval: only an absent one
                if (segLen != 2 || Be16(seg) != 0) return false;
                break;
            case 0xDA:
                if (!sawFrame || !ParseScan(seg, segLen, layout, have)) return false;
                sos = data + pos;
                sosLength = 2 + len;
                break;
            default:
                // Other frame kinds (progressive, lossless, arithmetic coding), DNL and
                // stray markers without a length are not ours to touch.
                if ((marker >= 0xC2 && marker <= 0xCF) || marker == 0xDC || marker == 0xD8 || marker == 0xD9 ||
                    (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
                    return false;
                head.append(jpeg.substr(pos, 2 + len));
                break;
        }
        pos += 2 + len;
    }

    std::array<HuffDecoder, kSlots> decoders;
    for (int i = 0; i < kSlots; ++i)
        if (have[size_t(i)] && !decoders[size_t(i)].Build(tables[size_t(i)])) return false;

    // First pass: how often each symbol occurs.
    std::array<std::array<uint64_t, 256>, kSlots> counts{};
    BitReader counter(data + pos, data + size);
    if (!WalkScan(layout, decoders, counter,
                  [&](int slot, int symbol, uint32_t, int) { ++counts[size_t(slot)][size_t(symbol)]; }))
        return false;
    const uint8_t* end = counter.EndMarker();
    if (!end) return false;
    while (end + 1 < data + size && end[1] == 0xFF) ++end;       // fill bytes before the marker
    if (end + 1 >= data + size || end[1] != 0xD9) return false;  // one scan, then the end

    std::array<bool, kSlots> used{};
    for (const ScanComponent& s : layout.scan) used[size_t(s.dcSlot)] = used[size_t(s.acSlot)] = true;
    std::array<HuffTable, kSlots> best;
    std::array<Encoder, kSlots> encoders;
    std::string dht;
    for (int i = 0; i < kSlots; ++i) {
        if (!used[size_t(i)]) continue;
        if (!OptimalTable(counts[size_t(i)], best[size_t(i)])) return false;
        encoders[size_t(i)] = MakeEncoder(best[size_t(i)]);
        dht.push_back(static_cast<char>(((i / 4) << 4) | (i % 4)));
        for (int l = 1; l <= 16; ++l) dht.push_back(static_cast<char>(best[size_t(i)].bits[size_t(l)]));
        dht.append(best[size_t(i)].values.begin(), best[size_t(i)].values.end());
    }

    // Second pass: every symbol again, in its new code.
    std::string result;
    result.reserve(size);
    result.append("\xFF\xD8", 2);
    result.append(head);
    result.push_back('\xFF');
    result.push_back('\xC4');
    result.push_back(static_cast<char>((dht.size() + 2) >> 8));
    result.push_back(static_cast<char>((dht.size() + 2) & 0xFF));
    result.append(dht);
    result.append(reinterpret_cast<const char*>(sos), sosLength);
    BitWriter writer(result);
    BitReader reader(data + pos, data + size);
    if (!WalkScan(layout, decoders, reader, [&](int slot, int symbol, uint32_t extra, int extraBits) {
            const Encoder& e = encoders[size_t(slot)];
            writer.Put(e.code[size_t(symbol)], e.size[size_t(symbol)]);
            writer.Put(extra, extraBits);
        }))
        return false;
    writer.Flush();
    result.append("\xFF\xD9", 2);
    out = std::move(result);
    return true;
}

bool InsertJpegIccProfile(std::string& jpeg, const void* profile, size_t length) {
    constexpr size_t kChunk = 65519;  // 65535 less the length, the signature and the two counters
    if (jpeg.size() < 2 || jpeg[0] != '\xFF' || jpeg[1] != '\xD8' || !profile || length == 0) return false;
    const size_t chunks = (length + kChunk - 1) / kChunk;
    if (chunks > 255) return false;
    std::string markers;
    const auto* bytes = static_cast<const char*>(profile);
    for (size_t i = 0; i < chunks; ++i) {
        const size_t part = std::min(kChunk, length - i * kChunk);
        const size_t segLength = 2 + 12 + 2 + part;
        markers.append("\xFF\xE2", 2);
        markers.push_back(static_cast<char>(segLength >> 8));
        markers.push_back(static_cast<char>(segLength & 0xFF));
        markers.append("ICC_PROFILE", 12);  // with its terminating zero
        markers.push_back(static_cast<char>(i + 1));
        markers.push_back(static_cast<char>(chunks));
        markers.append(bytes + i * kChunk, part);
    }
    jpeg.insert(2, markers);
    return true;
}

}  // namespace pressa::imaging
