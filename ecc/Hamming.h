#pragma once

#include "ecc/Bits.h"

#include <initializer_list>

namespace ecc {

/// What every Hamming code repacks. A bit's address is 8 * byte index + bit index: address bits 0 to 2 give the
/// column parities, those above them the line parities.
struct Hamming {
    std::uint32_t odd = 0; ///< the XOR of the addresses of all set bits
    bool parity = false;   ///< whether their number is odd

    /// The XOR of the complements of those addresses, `width` (below 32) bits of it.
    std::uint32_t Even(unsigned width) const { return (parity ? ~odd : odd) & ((1u << width) - 1); }

    /// An (even, odd) pair of parities for each listed address bit, from bit 0 up.
    std::uint32_t Pairs(std::initializer_list<unsigned> addressBits) const;
};

/// Byte i counts as byte i ^ `indexXor`: 1 for swapped pairs, 3 for swapped 32-bit words.
Hamming HammingOf(Bytes data, unsigned indexXor = 0);

/// Bit i of `even` goes to bit 2i, bit i of `odd` to bit 2i + 1; 16 bits of each.
std::uint32_t Interleave(std::uint32_t even, std::uint32_t odd);

/// The inverted 24-bit code of 512 bytes taken as 16-bit words: word index, bit index, byte within the word.
std::uint32_t make_ecc_512byte(Bytes sector);
inline std::uint32_t make_ecc_256word(Bytes sector)
{
    return make_ecc_512byte(sector);
}

/// The same code over 3 bytes: 10 bits.
std::uint16_t make_ecc_3byte(Bytes data);

} // namespace ecc
