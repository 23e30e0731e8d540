#include "schemes/skip/ProtectedAreaScheme.h"

#include "schemes/skip/SkipSettings.h"

void ProtectedAreaScheme::Initialize()
{
    BBMgr_Skip::Initialize();
    RequireLargePage(m_spare_size);
}

int ProtectedAreaScheme::ReportBadBlock(u16 dutMask, u32 block)
{
    if (block < m_protectedStart || block - m_protectedStart >= m_protectedBlocks)
        return BBMgr_Skip::ReportBadBlock(dutMask, block);

    // A failing address has the block above a 12-bit page field, which here holds the column of the mark.
    constexpr u32 kMarkColumn = 0x800;
    const u32 address = block << 12 | kMarkColumn;
    int stop = 0;
    for (int dut : kDuts) {
        if (!(dutMask & DutBit(dut)))
            continue;
        dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n", m_className,
                  block, m_protectedStart, m_protectedStart + m_protectedBlocks - 1);
        stop |= !m_prog_api_p->MisCompareReport(OP_READ, DutBit(dut), address, 0);
    }
    return stop;
}
