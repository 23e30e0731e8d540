#pragma once

#include "platform/Types.h"

#include <optional>
#include <span>
#include <vector>

/// One socket's bad blocks, in ascending order. Every range given here includes both of its ends.
class BadBlockList {
public:
    auto begin() const { return m_blocks.begin(); }
    auto end() const { return m_blocks.end(); }
    u32 size() const { return static_cast<u32>(m_blocks.size()); }
    bool empty() const { return m_blocks.empty(); }
    u32 operator[](u32 index) const { return m_blocks[index]; }

    bool IsBad(u32 block) const { return CountBetween(block, block) != 0; }
    /// Empty when `last` lies below `first`.
    std::span<const u32> Between(u32 first, u32 last) const;
    u32 CountBetween(u32 first, u32 last) const { return static_cast<u32>(Between(first, last).size()); }
    u32 CountBelow(u32 block) const { return block ? CountBetween(0, block - 1) : 0; }

    /// The good block `n` places up from `from`; n = 0 is the first good block at or above it. The list does not know
    /// where the device ends; a result beyond 32 bits is 0xFFFFFFFF.
    u32 GoodUp(u32 from, u32 n = 0) const;
    /// The good block `n` places down from `from`, if there is one.
    std::optional<u32> GoodDown(u32 from, u32 n = 0) const;
    /// Where a logical block lands when bad blocks are skipped from `start` on. Blocks below `start` stay in place.
    u32 Skip(u32 logical, u32 start = 0) const { return logical < start ? logical : GoodUp(start, logical - start); }

    void Add(u32 block);
    /// Keeps the lowest `count` blocks.
    void CutTo(u32 count);

private:
    std::vector<u32> m_blocks;
};
