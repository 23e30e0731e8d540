#include "ecc/Crc.h"

namespace ecc {

std::uint32_t Crc::operator()(Bytes data) const
{
    // The register always runs reflected.
    const bool reflected = order == BitOrder::LsbFirst;
    const std::uint32_t taps = Reflect(polynomial, width);
    std::uint32_t crc = reflected ? start : Reflect(start, width);
    for (std::uint8_t byte : data) {
        crc ^= reflected ? byte : Reflect(byte, 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ (crc & 1 ? taps : 0);
    }
    return (reflected ? crc : Reflect(crc, width)) ^ finalXor;
}

} // namespace ecc
