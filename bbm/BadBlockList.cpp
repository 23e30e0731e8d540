#include "bbm/BadBlockList.h"

#include <algorithm>

std::span<const u32> BadBlockList::Between(u32 first, u32 last) const
{
    const auto from = std::lower_bound(begin(), end(), first);
    return {from, std::upper_bound(from, end(), last)};
}

u32 BadBlockList::GoodUp(u32 from, u32 n) const
{
    u64 block = u64{from} + n;
    for (auto bad = std::lower_bound(begin(), end(), from); bad != end() && *bad <= block; ++bad)
        ++block;
    return static_cast<u32>(std::min<u64>(block, 0xFFFFFFFF));
}

std::optional<u32> BadBlockList::GoodDown(u32 from, u32 n) const
{
    s64 block = s64{from} - n;
    const auto below = Between(0, from);
    for (auto bad = below.rbegin(); bad != below.rend() && *bad >= block; ++bad)
        --block;
    if (block < 0)
        return std::nullopt;
    return static_cast<u32>(block);
}

void BadBlockList::Add(u32 block)
{
    m_blocks.insert(std::upper_bound(begin(), end(), block), block);
}

void BadBlockList::CutTo(u32 count)
{
    m_blocks.resize(std::min(count, size()));
}
