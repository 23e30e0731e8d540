/*
 * Computes a sector's BCH parity and stores it in place.
 */
#include "schemes/mtk/SectorBch.h"

#include "ecc/Bch.h"

#include <algorithm>

void make_ecc_512_4bit_v31(std::span<u8, 528> sector)
{
    static const ecc::Bch bch(ecc::kBch13T4, ecc::BitOrder::LsbFirst);
    auto parity = bch.Encode(sector.first(520));
    // The parity ends inside byte 526, whose high four bits must survive the copy.
    parity[6] |= sector[526] & 0xF0;
    std::copy_n(parity.begin(), 7, &sector[520]);
}
