#pragma once

#include "ecc/Bch.h"
#include "ecc/ReedSolomon.h"
#include "platform/Types.h"

#include <bit>

// Reed-Solomon over GF(2^9), as a controller of 528-byte sectors expects it. An erased sector is a code word.

constexpr u32 kNfcMessageBytes = 519; ///< 512 of data and 7 of the spare slice
constexpr u32 kNfcParityBytes = 9;
using NfcParity = std::array<u8, kNfcParityBytes>;

NfcParity NfcParityOf(std::span<const u8, kNfcMessageBytes> message);

/// Writes the message's parity to bytes 7 to 15 of `spare`, and answers 0.
int calc_ecc(std::span<const u8, kNfcMessageBytes> message, std::span<u8, 16> spare);

/// Packs the 2 * `correctable` check symbols, given lowest degree first, behind the message in `sector`.
void calc_spare(int correctable, std::span<const u16> checks, std::span<u8> sector);
/// The same, unless told to write nothing.
void calc_spare(bool suppressWrite, int correctable, std::span<const u16> checks, std::span<u8> sector);

// Reed-Solomon over GF(2^10)

/// A field by its primitive polynomial, whose generating element is 2.
struct BinaryGaloisField : ecc::GaloisField {
    /// The position of the highest set bit.
    static constexpr int Order(s32 value) { return static_cast<int>(std::bit_width(static_cast<u32>(value) | 1)) - 1; }
    constexpr u16 AlphaFromIndex(u32 index) const { return Alpha(index % ((1u << Order(polynomial)) - 1)); }
};

/// A byte to a symbol, the check symbols packed lowest degree first.
std::array<u8, 10> ReedSolomonParity10(std::span<const u8, 512> sector);

// BCH over GF(2^13)

/// The measures of the code that corrects 8 bits in a sector.
struct codeparams {
    u32 fieldDegree, fieldOrder, correctableBits;
    u32 dataBits, parityBits, codeBits;
    u32 dataBytes, parityBytes, codeBytes;
    const ecc::Bch* encoder;
};

/// Nothing is ever decoded.
struct decparams {};

/// Fills the first record, and answers 0.
int initialize_BCH(codeparams* code, decparams* decoder);
/// Writes the 13 parity bytes of 512 data bytes.
void bch_compute_checks(const codeparams* code, const u8* data, u8* parity);

/// The code that corrects 4 bits: writes the 52 parity bits of `length` bytes, then zeros up to `parityLength` bytes.
void BCH_4bits_m13(const u8* data, u8* parity, int length, int parityLength);
