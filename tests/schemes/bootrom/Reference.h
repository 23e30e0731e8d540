#pragma once

#include "tests/support/Job.h"

// The family's codes and fields as a target works them out: bit by bit, and with none of the module's code.

using Buffer = std::vector<u8>;

constexpr const char* kMonReserve = "MON: Number of Reserved blocks";

/// A page buffer in the order in which a little-endian target sees it.
inline Buffer AsTargetSees(const Job& job, Buffer bytes)
{
    for (std::size_t i = 0; job.Geometry().busBits == 16 && i < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

inline Buffer TargetPage(Job& job, int dut, u32 block, u32 page)
{
    return AsTargetSees(job, job.Page(dut, block, page));
}

inline std::vector<u32> WordsAt(const Buffer& bytes, u32 offset, u32 count)
{
    std::vector<u32> words(count);
    for (u32 i = 0; i < 4 * count; ++i)
        words[i / 4] |= u32{bytes.at(offset + i)} << i % 4 * 8;
    return words;
}

/// The parity of those of `count` bytes' bits whose address has `value` in bit `bit`.
inline u32 Parity(const u8* data, u32 count, u32 bit, u32 value, u8 lane = 0xFF)
{
    u32 parity = 0;
    for (u32 address = 0; address < 8 * count; ++address)
        if ((address >> bit & 1) == value)
            parity ^= (data[address / 8] & lane) >> address % 8 & 1;
    return parity;
}

inline Buffer SixByteCodeOf(const u8* sector)
{
    Buffer code(6);
    for (u32 i = 0; i < 44; ++i)
        code[i / 8] |= Parity(sector, 512, 1 + i / 2 % 11, i / 22, i % 2 ? 0xAA : 0x55) << i % 8;
    return code;
}

inline Buffer ThreeByteCodeOf(const u8* data, u32 count)
{
    Buffer code(3, 0xFF);
    for (u32 i = 2; i < 24; ++i)
        code[2 - i / 8] ^= Parity(data, count, i / 2 - 1, i % 2) << i % 8;
    return code;
}

inline void ExpectSixByteCodes(const Buffer& page)
{
    for (u32 sector = 0; sector < 4; ++sector)
        EXPECT_THAT(page, HasBytesAt(2048 + 40 + 6 * sector, SixByteCodeOf(&page[512 * sector]))) << sector;
}
