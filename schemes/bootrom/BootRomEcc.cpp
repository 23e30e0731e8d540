#include "schemes/bootrom/BootRomEcc.h"

#include "ecc/Bch.h"

#include <algorithm>

std::array<u8, 30> CalBootRomEcc(std::span<const u8, 2080> message)
{
    static const ecc::Bch bch(ecc::kBch15T16, ecc::BitOrder::LsbFirst);
    auto parity = bch.Encode(message);
    std::ranges::reverse(parity);
    return parity;
}
