#pragma once

// The targets' side of the remapping and boot-block formats, bit by bit and without the module's own routines.

#include "tests/support/Job.h"

namespace remapping {

inline u32 Le(std::span<const u8> bytes, std::size_t offset, u32 width = 4)
{
    u32 value = 0;
    while (width-- > 0)
        value = value << 8 | bytes[offset + width];
    return value;
}

inline std::vector<u8> Le32(u32 value)
{
    return {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
}

/// An (even, odd) pair of parities for each listed bit of a data bit's address, 8 * (byte ^ indexXor) + bit.
inline u32 ParityPairs(std::span<const u8> data, const std::vector<u32>& addressBits, u32 indexXor = 0)
{
    u32 pairs = 0;
    for (u32 address = 0; address < data.size() * 8; ++address) {
        if (!(data[(address / 8) ^ indexXor] >> address % 8 & 1))
            continue;
        for (u32 pair = 0; pair < addressBits.size(); ++pair)
            pairs ^= 1u << (2 * pair + (address >> addressBits[pair] & 1));
    }
    return pairs;
}

/// Logical blocks with the physical ones that must hold them.
inline void ExpectPlaced(Job& job, int dut, std::initializer_list<std::pair<u32, u32>> places)
{
    for (const auto& [logical, physical] : places)
        EXPECT_TRUE(job.HoldsImageBlock(dut, physical, logical)) << "logical block " << logical;
}

inline void ExpectReadsBackTheImage(Job& job, int dut, u32 firstPage = 0)
{
    ASSERT_TRUE(job.Read(dut));
    const std::size_t from = firstPage * job.Geometry().PageBytes();
    EXPECT_TRUE(std::ranges::equal(std::span(job.ReadBack()).subspan(from), std::span(job.Image()).subspan(from)));
}

} // namespace remapping
