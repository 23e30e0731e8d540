#include "schemes/partition/Partition.h"

#include <algorithm>

u32 GoodBlockWalk::Take(u32 width)
{
    for (; !m_ahead.empty() && m_ahead.front() < m_candidate + width; m_ahead = m_ahead.subspan(1)) {
        if (m_ahead.front() >= m_candidate)
            m_candidate += width;
    }
    const u64 first = m_candidate;
    m_candidate += width;
    return static_cast<u32>(std::min<u64>(first, kLastBlock));
}
