// The blocks are deflate streams of their own, each ending with a final block. Joined, every
// one but the last has the final flag of its last block cleared and is closed by an empty
// stored block, which pads it to a whole byte, so that the next one starts on a byte
// boundary. Where that last block starts and where the stream ends in its last byte is found
// by inflating the block with zlib, block boundary by block boundary.
#include "platform/imaging/deflate_stream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace pressa::imaging {
namespace {

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// A raw inflater, ended with its owner.
class RawInflater {
public:
    RawInflater() { ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~RawInflater() {
        if (ready_) inflateEnd(&z_);
    }
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    bool ready() const { return ready_; }
    z_stream& stream() { return z_; }

private:
    z_stream z_{};
    bool ready_ = false;
};

// Inflates `block` and checks that it gives `input` back; then, unless it ends the stream,
// makes it open-ended as the header comment says.
bool SealBlock(std::string& block, std::string_view input, bool endsStream, std::vector<unsigned char>& back) {
    RawInflater inflater;
    if (!inflater.ready() || block.empty()) return false;
    z_stream& z = inflater.stream();
    back.resize(input.size() + 1);  // room for one byte more than the input shows a longer output
    z.next_in = reinterpret_cast<Bytef*>(block.data());
    z.avail_in = static_cast<uInt>(block.size());
    z.next_out = back.data();
    z.avail_out = static_cast<uInt>(back.size());
    // With Z_BLOCK, inflate returns at the end of every deflate block, the final one
    // included, and reports the end of the stream on the call after. At each such stop
    // data_type holds the bits of the last byte taken that are still unused (its low three
    // bits), 128 for a stop on a block's end and 64 when that block was the final one.
    uint64_t lastBlockBit = 0, endBit = 0;
    for (int rc = Z_OK; rc != Z_STREAM_END;) {
        rc = inflate(&z, Z_BLOCK);
        if (rc != Z_OK && rc != Z_STREAM_END) return false;
        if (rc == Z_OK && (z.data_type & 128)) {
            const uint64_t bit = uint64_t(z.total_in) * 8 - uint64_t(z.data_type & 7);
            if (z.data_type & 64) endBit = bit;
            else lastBlockBit = bit;
        }
    }
    if (z.total_out != input.size() || std::memcmp(back.data(), input.data(), input.size()) != 0) return false;
    // libdeflate ends its stream in the last byte it writes.
    if (endBit == 0 || (endBit + 7) / 8 != block.size() || lastBlockBit >= endBit) return false;
    if (endsStream) return true;

    const unsigned used = unsigned(endBit & 7);  // bits of the last byte in use, 0: all eight
    if (used != 0) block.back() = static_cast<char>(block.back() & ((1u << used) - 1));
    block[lastBlockBit / 8] = static_cast<char>(block[lastBlockBit / 8] & ~(1u << (lastBlockBit & 7)));
    // The empty stored block: three zero header bits (not final, stored), zero bits up to the
    // byte boundary, then LEN 0 and NLEN 0xFFFF. The header goes into the last byte when
    // three bits are free there.
    if (used == 0 || used > 5) block.push_back('\0');
    block.append("\x00\x00\xFF\xFF", 4);
    return true;
}

void PutBe32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

}  // namespace

bool CompressZlibStream(std::string_view data, const DeflateSettings& settings, std::string& out) {
    const int level = std::clamp(settings.level, 1, 12);
    // zlib counts one call's input in 32 bits.
    constexpr size_t kLargestBlock = size_t(1) << 30;
    const size_t blockBytes = std::min(settings.blockBytes ? settings.blockBytes : data.size(), kLargestBlock);
    const size_t count = data.empty() ? 1 : (data.size() + blockBytes - 1) / blockBytes;
    struct Block {
        std::string bytes;
        bool ok = false;
    };
    std::vector<Block> blocks(count);
    std::atomic<size_t> next{0};
    auto work = [&]() noexcept {
        try {
            Compressor compressor(libdeflate_alloc_compressor(level));
            if (!compressor) return;  // the blocks left are taken by the other threads or fail the call
            std::vector<unsigned char> back;
            for (size_t i; (i = next.fetch_add(1)) < count;) {
                const std::string_view input = data.substr(i * blockBytes, blockBytes);
                std::string bytes(libdeflate_deflate_compress_bound(compressor.get(), input.size()), '\0');
                const size_t length = libdeflate_deflate_compress(compressor.get(), input.data(), input.size(),
                                                                  bytes.data(), bytes.size());
                bytes.resize(length);
                blocks[i].ok = length > 0 && SealBlock(bytes, input, i + 1 == count, back);
                blocks[i].bytes = std::move(bytes);
            }
        } catch (const std::bad_alloc&) {
            // The block being made stays failed.
        }
    };
    const uint32_t adler = libdeflate_adler32(1, data.data(), data.size());
    {
        std::vector<std::jthread> helpers;
        const size_t helperCount = std::min(count, size_t(std::max(1, settings.threads))) - 1;
        try {
            for (size_t i = 0; i < helperCount; ++i) helpers.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads: those running and this one take every block.
        }
        work();
    }  // the helpers are joined here

    size_t total = 6;
    for (const Block& b : blocks) {
        if (!b.ok) return false;
        total += b.bytes.size();
    }
    std::string result;
    result.reserve(total);
    // Deflate with a 32 KiB window, and the level's class as libdeflate gives it.
    const unsigned cmf = 0x78, flevel = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned flg = flevel << 6;
    flg += (31 - (cmf * 256 + flg) % 31) % 31;
    result.push_back(static_cast<char>(cmf));
    result.push_back(static_cast<char>(flg));
    for (const Block& b : blocks) result.append(b.bytes);
    PutBe32(result, adler);
    out = std::move(result);
    return true;
}

}  // namespace pressa::imaging
