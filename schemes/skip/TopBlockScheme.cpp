#include "schemes/skip/TopBlockScheme.h"

void TopBlockScheme::Initialize()
{
    BadBlockMgr::Initialize();
    m_maps = NewSocketMaps();
}

int TopBlockScheme::BadBlocksReadNotify()
{
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    m_maps.Clear();
    int stop = 0;
    for (int dut : kDuts) {
        const BadBlockList& bad = BadBlocks(dut);
        for (u32 logical = 0; logical < FromEnd(m_blk_bad_max); ++logical)
            m_maps.Set(dut, logical, bad.Skip(logical));
        const u32 last = m_dev_blocks - 1;
        for (u32 logical = FirstTopBlock(); logical <= last; ++logical)
            m_maps.Set(dut, logical, bad.GoodDown(last, last - logical).value_or(kUnmapped));
        stop |= BuildPages(dut);
    }
    return stop;
}
