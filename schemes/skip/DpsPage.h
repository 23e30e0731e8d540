#pragma once

#include "bbm/Fields.h"

/// The parameter page of a boot block. The target's controller keeps each sector's spare bytes right behind its 512
/// data bytes; the offsets here count data bytes only. Every field has 32 bits, low byte first.
class DpsPage {
public:
    /// The image ends in this many copies of the boot block.
    static constexpr u32 kBootBlocks = 4;

    static constexpr u32 kSignature = 0x400DB1B1;
    static constexpr u32 kEndBlockOffset = 52; ///< the block behind the data blocks
    static constexpr u32 kBadCountOffset = 68;
    static constexpr u32 kRecords = 16;
    static constexpr u32 kNoRecord = 255; ///< a kind
    static constexpr u32 KindOffset(u32 record) { return 100 + 48 * record; }
    static constexpr u32 BlockOffset(u32 record) { return KindOffset(record) + 4; }

    // A sector under the Hamming code
    static constexpr u32 kHammingStride = 528;
    static constexpr u32 kHammingOffset = 518;

    DpsPage(Bytes bytes, u32 sectorStride) : m_bytes(bytes), m_stride(sectorStride) {}

    u32 Get(u32 offset) const { return PageReader(m_bytes).At(Position(offset)).Le32(); }
    void Set(u32 offset, u32 value) const { PageWriter(m_bytes).At(Position(offset)).Le32(value); }
    /// With its spare bytes.
    Bytes Sector(u32 index) const { return Slice(m_bytes, index * m_stride, m_stride); }

private:
    u32 Position(u32 offset) const { return offset / kSectorBytes * m_stride + offset % kSectorBytes; }

    Bytes m_bytes;
    u32 m_stride;
};
