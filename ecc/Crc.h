#pragma once

#include "ecc/Bits.h"

namespace ecc {

/// A CRC of 8 to 32 bits. Call it with the data.
struct Crc {
    unsigned width;
    std::uint32_t polynomial; ///< never reflected, without its top term
    BitOrder order;           ///< LsbFirst reflects input and result
    std::uint32_t start;      ///< as it stands in the register, reflected or not
    std::uint32_t finalXor;

    std::uint32_t operator()(Bytes data) const;
};

inline constexpr Crc kCrc32{32, 0x04C11DB7, BitOrder::LsbFirst, 0xFFFFFFFF, 0xFFFFFFFF};

} // namespace ecc
