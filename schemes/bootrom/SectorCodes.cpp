#include "schemes/bootrom/SectorCodes.h"

#include "ecc/Hamming.h"

#include <algorithm>

namespace {

constexpr u32 kHalfSectorBytes = kSectorBytes / 2;

/// The code of every other bit of a sector, taken as a stream of its own.
ecc::Hamming LaneCode(ConstBytes sector, u8 lane, bool bigEndian)
{
    std::array<u8, kSectorBytes> bits;
    std::ranges::transform(Slice(sector, 0, kSectorBytes), bits.begin(), [lane](u8 byte) { return byte & lane; });
    ecc::Hamming code = ecc::HammingOf(bits, bigEndian ? 1 : 0);
    code.odd >>= 1;
    return code;
}

} // namespace

SixByteCode ECC_Monahans_6BYTE(ConstBytes sector, u32 type)
{
    constexpr unsigned kAddressBits = 11;
    const ecc::Hamming evenBits = LaneCode(sector, 0x55, type == 2);
    const ecc::Hamming oddBits = LaneCode(sector, 0xAA, type == 2);
    const u64 low = ecc::Interleave(evenBits.Even(kAddressBits), oddBits.Even(kAddressBits));
    const u64 high = ecc::Interleave(evenBits.odd, oddBits.odd);

    SixByteCode code;
    PageWriter(code).Le(low | high << 2 * kAddressBits, code.size());
    return code;
}

SixByteCode ECC_Monahans_2_3BByte(ConstBytes sector)
{
    SixByteCode code;
    PageWriter halves(code);
    for (u32 offset : {0u, kHalfSectorBytes}) {
        std::array<u8, kHalfSectorBytes> half;
        std::ranges::copy(Slice(sector, offset, kHalfSectorBytes), half.begin());
        Byte256Swap(half);
        halves.Bytes(Compute256(half));
    }
    return code;
}

ThreeByteCode Compute256(ConstBytes data)
{
    return StoredDclEcc(DclEccGenerate(Slice(data, 0, kHalfSectorBytes)));
}

void Byte256Swap(Bytes data)
{
    SwapPairs(Slice(data, 0, kHalfSectorBytes));
}

u32 DclEccGenerate(ConstBytes data)
{
    const ecc::Hamming code = ecc::HammingOf(data);
    return ~ecc::Interleave(code.Even(16), code.odd);
}

ThreeByteCode StoredDclEcc(u32 code)
{
    return {static_cast<u8>(code >> 14), static_cast<u8>(code >> 6), static_cast<u8>(code << 2 | 3)};
}

u32 NANDCalcSwEcc(ConstBytes data)
{
    constexpr unsigned kAddressBits = 12;
    const ecc::Hamming code = ecc::HammingOf(data);
    return (code.odd & ((1u << kAddressBits) - 1)) | code.Even(kAddressBits) << kAddressBits;
}

void StoreMonahansEcc(Bytes page, u32 mainBytes, u32 wordBytes)
{
    StoreSixByteCodes(page, mainBytes, wordBytes == 2,
                      [wordBytes](ConstBytes sector) { return ECC_Monahans_6BYTE(sector, wordBytes); });
}
