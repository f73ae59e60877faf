#pragma once
// A small CSO writer for tests: the "CISO" header, the block index and each
// 2048-byte block either stored or raw-deflated, block starts aligned to
// 1 << align bytes as the index's shift demands.

#include <cstring>
#include <functional>
#include <vector>

#include <zlib.h>

#include "core/types.h"

struct cso_image {
    std::vector<u8> bytes;            // the whole file
    std::vector<u64> block_offset;    // file offset of each block's data
    std::vector<u32> block_length;    // bytes of each block's data
    u64 index_offset(u32 block) const { return 24 + u64(block) * 4; }
};

// How each block is written: true to store it, false to deflate it.
using cso_store_rule = std::function<bool(u32 block)>;

inline std::vector<u8> cso_deflate_raw(const u8 *data, size_t size)
{
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::vector<u8> out(deflateBound(&z, uLong(size)));
    z.next_in = const_cast<u8 *>(data);
    z.avail_in = uInt(size);
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline void cso_put_u32(std::vector<u8> &v, size_t at, u32 x)
{
    for (int i = 0; i < 4; i++) v[at + i] = u8(x >> (8 * i));
}

// image.size() is a multiple of 2048.
inline cso_image cso_write(const std::vector<u8> &image, int align, const cso_store_rule &store)
{
    const u32 blocks = u32(image.size() / 2048);
    cso_image c;
    c.bytes.assign(24 + (blocks + 1) * 4, 0);
    std::memcpy(c.bytes.data(), "CISO", 4);
    cso_put_u32(c.bytes, 4, 24);
    cso_put_u32(c.bytes, 8, u32(image.size()));
    cso_put_u32(c.bytes, 12, u32(u64(image.size()) >> 32));
    cso_put_u32(c.bytes, 16, 2048);
    c.bytes[20] = 1;
    c.bytes[21] = u8(align);
    const u64 unit = u64(1) << align;
    auto pad = [&] { c.bytes.resize((c.bytes.size() + unit - 1) / unit * unit, 0); };
    for (u32 b = 0; b <= blocks; b++) {
        pad();
        const u64 at = c.bytes.size();
        const bool stored = b < blocks && store(b);
        cso_put_u32(c.bytes, c.index_offset(b), u32(at >> align) | (stored ? 0x80000000u : 0));
        if (b == blocks) break;
        const u8 *block = image.data() + size_t(b) * 2048;
        std::vector<u8> data = stored ? std::vector<u8>(block, block + 2048) : cso_deflate_raw(block, 2048);
        c.block_offset.push_back(at);
        c.block_length.push_back(u32(data.size()));
        c.bytes.insert(c.bytes.end(), data.begin(), data.end());
    }
    return c;
}
