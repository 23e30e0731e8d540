#include "ecc/Hamming.h"

#include <bit>

namespace ecc {

Hamming HammingOf(Bytes data, unsigned indexXor)
{
    Hamming code;
    unsigned columns = 0;
    for (std::uint32_t i = 0; i < data.size(); ++i) {
        columns ^= data[i];
        if (std::popcount(data[i]) & 1)
            code.odd ^= (i ^ indexXor) << 3;
    }
    for (unsigned bit = 0; bit < 8; ++bit)
        if (columns >> bit & 1)
            code.odd ^= bit;
    code.parity = std::popcount(columns) & 1;
    return code;
}

std::uint32_t Interleave(std::uint32_t even, std::uint32_t odd)
{
    std::uint32_t pairs = 0;
    for (unsigned bit = 0; bit < 16; ++bit)
        pairs |= ((even >> bit & 1) | (odd >> bit & 1) << 1) << 2 * bit;
    return pairs;
}

std::uint32_t Hamming::Pairs(std::initializer_list<unsigned> addressBits) const
{
    Hamming picked{0, parity};
    unsigned width = 0;
    for (unsigned bit : addressBits)
        picked.odd |= (odd >> bit & 1) << width++;
    return Interleave(picked.Even(width), picked.odd);
}

std::uint32_t make_ecc_512byte(Bytes sector)
{
    return HammingOf(sector.first(512)).Pairs({4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3}) ^ 0xFFFFFF;
}

std::uint16_t make_ecc_3byte(Bytes data)
{
    return HammingOf(data.first(3)).Pairs({4, 0, 1, 2, 3}) ^ 0x3FF;
}

} // namespace ecc
