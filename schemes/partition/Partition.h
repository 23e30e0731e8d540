#pragma once

#include "bbm/BadBlockList.h"

/// A range of device blocks. Its first `length` good blocks take image data; the rest is room for bad blocks.
struct Partition {
    static constexpr u32 kUnused = 0xFFFFFFFF;

    u32 start = kUnused;
    u32 end = kUnused; ///< the last block
    u32 length = kUnused;

    bool IsUsed() const { return start != kUnused; }
    u32 Size() const { return end - start + 1; }
    /// How many bad blocks it can take. This wraps for a length above the size, which then passes every room check.
    u32 Room() const { return Size() - length; }
    /// The first block behind the data.
    u64 DataEnd() const { return u64{start} + length; }
    bool Contains(u32 block) const { return block >= start && block <= end; }
    bool HoldsData(u32 block) const { return IsUsed() && block >= start && block < DataEnd(); }
};

/// Hands out a socket's good blocks in ascending order, in one pass over its list. It does not know where the device
/// ends.
class GoodBlockWalk {
public:
    GoodBlockWalk(const BadBlockList& bad, u32 from) : m_ahead(bad.Between(from, kLastBlock)), m_candidate(from) {}

    /// The first of `width` adjacent good blocks. A group that holds a bad block is passed over as a whole.
    u32 Take(u32 width = 1);

private:
    static constexpr u32 kLastBlock = 0xFFFFFFFF;

    std::span<const u32> m_ahead;
    u64 m_candidate;
};
