#pragma once

#include "platform/Types.h"

/// A window onto the host's image: whole pages of main and spare bytes, block after block. A 16-bit word stands high
/// byte first, here and in every other page buffer.
struct ImagePageInfo {
    static constexpr u32 kInMemory = 1;
    static constexpr u32 kStreamed = 4; ///< the data comes from the host's mass storage; the buffer is scratch
    static constexpr u64 kNoOffset = ~u64{0};

    u8* beg_data_p = nullptr;
    u8* end_data_p = nullptr; ///< the last byte, not the one behind it
    u32 offset_low = 0;       ///< image offset of the first byte
    u32 first_block = 0;
    u32 block_count = 0;
    struct {
        u8 a = 0, b = 0;
        u16 c = 0, d = 0;
        u8 e = 0;
    } host_fields;
    u32 offset_high = 0;
    u32 kind = 0;
    u32 host_word = 0;
    u64 offset = kNoOffset; ///< the image offset once more, or kNoOffset

    /// A window over `bytes` bytes (at least one) at `data`, which stand at `imageOffset` in the image.
    static ImagePageInfo Over(u8* data, std::size_t bytes, u64 imageOffset = 0)
    {
        ImagePageInfo window;
        window.beg_data_p = data;
        window.end_data_p = data + bytes - 1;
        window.MoveTo(imageOffset);
        return window;
    }

    void MoveTo(u64 imageOffset)
    {
        offset_low = static_cast<u32>(imageOffset);
        offset_high = static_cast<u32>(imageOffset >> 32);
    }

    /// Where `bytes` bytes at `imageOffset` are in the window; NULL unless it holds them all. Only the low 32 bits of
    /// the offset count: no window is larger, and not every host fills in the high word.
    u8* Find(u64 imageOffset, u64 bytes) const
    {
        if (!beg_data_p || end_data_p < beg_data_p)
            return nullptr;
        const u64 at = static_cast<u32>(static_cast<u32>(imageOffset) - offset_low);
        const u64 size = static_cast<u64>(end_data_p - beg_data_p) + 1;
        return at + bytes <= size ? beg_data_p + at : nullptr;
    }
};

static_assert(sizeof(void*) != 4 || (offsetof(ImagePageInfo, offset_high) == 28 && sizeof(ImagePageInfo) == 48));
