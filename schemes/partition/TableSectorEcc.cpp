#include "schemes/partition/TableSectorEcc.h"

#include "ecc/Bch.h"

#include <algorithm>

std::array<std::uint8_t, 13> Ecc_13B_BCH(std::span<const std::uint8_t, 515> message)
{
    static const ecc::Bch bch(ecc::kBch13T8, ecc::BitOrder::MsbFirst);
    // Each word, and the spare bytes as one group, goes in from its high address down, low bit first.
    std::array<std::uint8_t, 515> fed;
    for (unsigned i = 0; i < fed.size(); ++i)
        fed[i] = ecc::Reflect(message[i < 512 ? i ^ 1 : 512 + 514 - i], 8);
    std::array<std::uint8_t, 13> parity;
    std::copy_n(bch.Encode(fed).begin(), parity.size(), parity.rbegin());
    return parity;
}
