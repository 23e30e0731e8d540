#include "bbm/SectorEcc.h"

#include "ecc/Hamming.h"

#include <algorithm>

SectorEcc ecc_gen;

static SectorEcc CodeOf(std::span<const u8> sector, unsigned indexXor, bool invert)
{
    u32 code = ecc::HammingOf(sector.first(512), indexXor).Pairs({3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2});
    if (invert)
        code = ~code;
    return {u8(code), u8(code >> 8), u8(code >> 16)};
}

SectorEcc EccGen3(std::span<const u8> sector, bool invert)
{
    return ecc_gen = CodeOf(sector, 0, invert);
}

SectorEcc make_ecc_512(std::span<const u8> sector)
{
    return ecc_gen = CodeOf(sector, 3, false);
}

void EccGen_S(std::span<const u8> sector, std::span<u8, 3> out)
{
    std::ranges::copy(CodeOf(sector, 0, true), out.begin());
}

void stream_split(std::span<const u8, 512> words, std::span<u8, 256> odd, std::span<u8, 256> even)
{
    for (std::size_t i = 0; i < odd.size(); ++i) {
        const u32 word = words[2 * i + 1] << 8 | words[2 * i];
        odd[i] = even[i] = 0;
        for (int bit = 0; bit < 8; ++bit) {
            even[i] |= (word >> 2 * bit & 1) << bit;
            odd[i] |= (word >> (2 * bit + 1) & 1) << bit;
        }
    }
}

void yaffs_ECCCalculate(std::span<const u8, 256> first, std::span<const u8, 256> second, std::span<u8, 6> out)
{
    auto next = out.begin();
    for (std::span<const u8> block : {first, second}) {
        const ecc::Hamming code = ecc::HammingOf(block);
        const u32 lines = ~code.Pairs({3, 4, 5, 6, 7, 8, 9, 10});
        *next++ = u8(lines);
        *next++ = u8(lines >> 8);
        *next++ = u8(~(code.Pairs({0, 1, 2}) << 2));
    }
}

void EccGen_IMI6B(std::span<const u8, 512> words, std::span<u8, 6> out)
{
    std::array<u8, 256> odd, even;
    stream_split(words, odd, even);
    yaffs_ECCCalculate(odd, even, out);
}
