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
