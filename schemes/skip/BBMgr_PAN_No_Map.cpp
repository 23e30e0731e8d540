#include "schemes/skip/BBMgr_PAN_No_Map.h"

namespace {

struct BootArea {
    u32 mainWords;
    u32 pagesPerBlock;
    u32 blocks;
    u32 reserved;
};

constexpr BootArea findNumBootBlocks[] = {{512, 32, 1024, 32}, {2048, 64, 512, 32}, {4096, 64, 256, 16}};

} // namespace

BBMgrPAN_No_Map::BBMgrPAN_No_Map(const BB_SCHEME_PARAMS& params) : BBMgr_Skip(params)
{
    const auto area = std::ranges::find_if(findNumBootBlocks, [this](const BootArea& row) {
        return row.mainWords == m_page_size && row.pagesPerBlock == m_pages_per_blk;
    });
    if (area == std::end(findNumBootBlocks))
        Fail(Error::OutOfRange, "Device with these parameters is not found in table");
    m_bootBlocks = area->blocks;
    m_reservedBlocks = area->reserved;
}

BBMgrPAN_No_Map::~BBMgrPAN_No_Map()
{
    dbgprintf("BBMgrPAN_No_Map: dtor\n");
}

void BBMgrPAN_No_Map::Initialize()
{
    BadBlockMgr::Initialize();
    SelectBlocks(ReserveStart(), m_dev_blocks, false);
    CommitSelection();
}

int BBMgrPAN_No_Map::BadBlocksReadNotify()
{
    int stop = BadBlockMgr::BadBlocksReadNotify();
    for (int dut : kDuts) {
        stop |= CheckLimit(dut);
        // Each bad block of the boot area, in the reserve or below it, costs one reserve block.
        const BadBlockList& bad = BadBlocks(dut);
        if (bad.CountBelow(m_bootBlocks) > m_reservedBlocks)
            Fail(Error::OutOfRange, "Too many bad blocks in Device");
    }
    return stop;
}

int BBMgrPAN_No_Map::CheckLimit(int dut) const
{
    const u32 count = BadBlocks(dut).size();
    if (count <= m_reservedBlocks)
        return 0;
    return Reject(dut, "Too many bad blocks in SKT%d (%d bad blks)", SocketOf(dut), count);
}

u32 BBMgrPAN_No_Map::Replacement(int dut, u32 bad) const
{
    return BadBlocks(dut).GoodDown(m_bootBlocks - 1, BadBlocks(dut).CountBelow(bad)).value_or(kUnmapped);
}

void BBMgrPAN_No_Map::BlockNumTranslate(u32 logical, u32* physical)
{
    for (int dut : kDuts)
        physical[dut] = logical < ReserveStart() && BadBlocks(dut).IsBad(logical) ? Replacement(dut, logical) : logical;
}

BB_SCHEME(BBMgrPAN_No_Map, 0x7F, "PAN No Map style");
