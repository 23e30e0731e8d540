#pragma once

#include "bbm/Fields.h"

#include <array>

// The Hamming codes of this family's table and map pages.

using ThreeByteCode = std::array<u8, 3>;
using SixByteCode = std::array<u8, 6>;

/// The codes of a sector's even and of its odd bits, interleaved and not inverted. `type` is the device's bytes per
/// word: 1 takes the sector as little-endian words, 2 as big-endian ones.
SixByteCode ECC_Monahans_6BYTE(ConstBytes sector, u32 type);
/// Compute256 of each half of a sector, with the bytes of every pair exchanged.
SixByteCode ECC_Monahans_2_3BByte(ConstBytes sector);
ThreeByteCode Compute256(ConstBytes data);
void Byte256Swap(Bytes data);

/// Inverted (even, odd) pairs of parities: three for the columns, then thirteen for the lines.
u32 DclEccGenerate(ConstBytes data);
/// The three bytes that are stored of such a code. They end with the lines of index bit 7.
ThreeByteCode StoredDclEcc(u32 code);

/// Twelve odd parities, and twelve even ones above them; not inverted. Bytes of 0xFF do not change it.
u32 NANDCalcSwEcc(ConstBytes data);

/// The six-byte codes stand in the spare area from here on, in the order of their sectors.
constexpr u32 kSixByteCodesOffset = 40;

constexpr u32 SpareBytesForSixByteCodes(u32 mainBytes)
{
    return kSixByteCodesOffset + mainBytes / kSectorBytes * sizeof(SixByteCode);
}

/// Stores `codeOf(sector)` for each sector of a page buffer, pair-exchanged if `swapped`.
void StoreSixByteCodes(Bytes page, u32 mainBytes, bool swapped, auto codeOf)
{
    PageWriter spare(page);
    spare.At(mainBytes + kSixByteCodesOffset);
    for (u32 sector = 0; sector < mainBytes / kSectorBytes; ++sector) {
        SixByteCode code = codeOf(spare.Sector(sector));
        if (swapped)
            SwapPairs(code);
        spare.Bytes(code);
    }
}

/// StoreSixByteCodes with ECC_Monahans_6BYTE, for a device with words of `wordBytes`.
void StoreMonahansEcc(Bytes page, u32 mainBytes, u32 wordBytes);
