#pragma once

#include "ecc/Bits.h"

#include <array>
#include <string_view>
#include <vector>

namespace ecc {

/// Generators in hexadecimal, bit i the coefficient of x^i: over GF(2^13) on 0x201B, correcting 4 and 8 bits,
inline constexpr std::string_view kBch13T4 = "14523043AB86AB";
inline constexpr std::string_view kBch13T8 = "115F914E07B0C138741C5C4FB23";
/// and over GF(2^15) on 0x8003, correcting 16.
inline constexpr std::string_view kBch15T16 = "1464A5F88435B6FF6EB11FABF673F6AE2F02BF3ECBE322A13B6F3E9EE7741";

/// A binary BCH encoder: the remainder of message * x^degree by the generator, from zero, with no inversion.
/// Construction makes a table of 256 remainders: keep the encoder in a function's static variable.
class Bch {
public:
    /// The parity bits continue the message's bit stream, highest degree first, in its bit order; the rest is 0.
    using Parity = std::array<std::uint8_t, 30>;

    /// `generator`: upper-case hexadecimal without leading zeros, of degree 8 to 240.
    Bch(std::string_view generator, BitOrder order);

    /// To go on with a message in several pieces, pass the parity so far.
    Parity Encode(Bytes message, Parity parity = {}) const;

private:
    unsigned m_size;
    std::vector<std::uint8_t> m_table;
};

} // namespace ecc
