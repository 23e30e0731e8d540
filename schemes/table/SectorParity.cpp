#include "schemes/table/SectorParity.h"

#include "ecc/ReedSolomon.h"

#include <algorithm>

/// Cuts a stream of `fromBits`-bit values, low bit first, into `Count` values of `toBits` bits, padded with zeros.
template <typename To, unsigned Count>
static std::array<To, Count> Repack(const auto& from, unsigned fromBits, unsigned toBits)
{
    std::array<To, Count> to{};
    for (unsigned n = 0; n < from.size() * fromBits; ++n)
        to[n / toBits] |= (from[n / fromBits] >> n % fromBits & 1) << n % toBits;
    return to;
}

void calc_ecc(std::span<const u8, 519> message, std::span<u8, 16> spare)
{
    static constexpr ecc::ReedSolomon<8> kCode({0x211}, 1);
    // Both inversions make an erased sector a code word.
    const auto invert = [](u8 byte) { return u8(~byte); };
    std::array<u8, 519> inverted;
    std::ranges::transform(message, inverted.begin(), invert);
    auto checks = kCode.Encode(Repack<u16, 462>(inverted, 8, 9));
    std::ranges::reverse(checks);
    std::ranges::transform(Repack<u8, 9>(checks, 9, 8), spare.begin() + 7, invert);
}

std::array<u8, 10> ReedSolomonParity10(std::span<const u8, 512> sector)
{
    static constexpr ecc::ReedSolomon<8> kCode({0x409}, 1);
    return Repack<u8, 10>(kCode.Encode(sector), 10, 8);
}
