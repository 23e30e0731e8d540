#pragma once

#include "stdnand/StdNand.h"

/// Visits the blocks of the range that the host selects, until a visit fails or the host aborts.
template <typename Visit>
Result StdNand::ForEachSelectedBlock(BlockRange range, BlockMap map, u64 offset, Visit visit)
{
    for (u32 block = range.first; block < range.end; ++block) {
        if (!m_host->BlockSelectGet(map, static_cast<u32>(block + offset)))
            continue;
        if (m_host->SysEvtChk())
            return Result::Aborted;
        if (const Result result = visit(block); result != Result::Pass)
            return result;
    }
    return Result::Pass;
}

/// Visits each die that holds the block in an active socket, with the other sockets parked, until a visit fails.
template <typename Visit>
Result StdNand::ForEachDie(u32 block, Placement at, Visit visit)
{
    const u32* dieBlocks = at.dieBlocks.data();
    if (m_parms->Dies() == 1)
        return visit(dieBlocks);

    const u8 active = ActiveDUTMaskGet();
    for (int dut : kDuts) {
        if (!(active & DutBit(dut)))
            at.dies[dut] = m_parms->Dies();
    }
    const OnlySockets restored(*this, kAllDuts);
    for (u32 die = 0; die < m_parms->Dies(); ++die) {
        if (!CheckDieExist(die, at.dies.data()))
            continue;
        // Once the die is switched, nobody can ask for the status of the page before.
        Result result = m_OpenPage == OpenPageOwner::Nobody ? Result::Pass : GetProgResult(block, dieBlocks, 0);
        if (result == Result::Pass && SwitchToDie(die, at.dies.data()))
            result = visit(dieBlocks);
        if (result != Result::Pass)
            return result;
    }
    return Result::Pass;
}

/// Visits each physical block that was bad in some socket at power-up, with its die selected.
template <typename Visit>
void StdNand::ForEachBadBlock(Visit visit)
{
    for (u32 die = 0; die < m_parms->Dies(); ++die) {
        SwitchToDie(die, nullptr);
        for (u32 block = m_DieInfo_p[die].firstBlock; block <= m_DieInfo_p[die].lastBlock; ++block) {
            if (m_PrimaryBadBlockInfo_p[block] != 0)
                visit(block, Locate(block).dieBlocks.data());
        }
    }
}

template <typename Load, typename Send>
Result StdNand::ProgramPages(ImagePageInfo& image, u32 block, const u32* dieBlocks, Load load, Send send)
{
    CheckBlockFreePages(image, block);
    for (u32 page = 0; page < m_PagesPerBlock; ++page) {
        const PageData data = FetchPageToProgram(image, block, page);
        if (data.duts == 0)
            continue;
        load(page, data);
        if (const Result before = GetProgResult(block, dieBlocks, page); before != Result::Pass)
            return before;
        if (const Result sent = send(page, data); sent != Result::Pass)
            return sent;
    }
    return Result::Pass;
}
