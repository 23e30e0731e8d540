// The XSR family's settings, and where its blocks go.

#include "schemes/replacement/XsrScheme.h"

void XsrScheme::InitializeReserve()
{
    m_UnlockedAreaStartBlk = Required("Unlocked area: Start block");
    m_usRBABlkAmount = Required(m_spec_func_RBA_size);
    m_blk_bad_max = m_usRBABlkAmount - std::min(m_usRBABlkAmount, PcbCount());
    BadBlockMgr::Initialize();

    AllocateKindPages();
    m_assembly = NewSocketPages();
    m_blankPage = NewBuffer(m_page_sz_bytes);
    m_usRBAStartNo = Required(m_spec_func_RBA_start);
}

void XsrScheme::AllocateKindPages()
{
    m_kindPages = NewSocketPages(m_layout.lastKind + 1);
}

void XsrScheme::ReadUbaStart()
{
    Log("m_usRBAStartNo=%d, m_usRBABlkAmount=%d", m_usRBAStartNo, m_usRBABlkAmount);
    m_usUBAStartNo = Required(m_spec_func_UBA_start);
    Log("m_usUBAStartNo=%d", m_usUBAStartNo);
}

void XsrScheme::LogUnlockedArea() const
{
    Log("m_UnlockedAreaStartBlk=%d", m_UnlockedAreaStartBlk);
}

void XsrScheme::CheckAreas()
{
    CheckAreasFit();
    if (m_usRBAStartNo + m_usRBABlkAmount != m_dev_blocks)
        Fail(Error::BadSetting, "RBA area is not at the end of the device");
    if (m_usUBAStartNo >= m_usRBAStartNo)
        Fail(Error::BadSetting, "UBA start block is in RBA area.");
    CheckUnlockedArea();
    CountDataBlocks();
}

void XsrScheme::CheckAreasFit() const
{
    CheckImageFits();
    if (m_usUBAStartNo >= m_dev_blocks)
        Fail(Error::BadSetting, "UBA area exceeds device size.");
    if (u64{m_usRBAStartNo} + m_usRBABlkAmount > m_dev_blocks)
        Fail(Error::BadSetting, "RBA area exceeds device size.");
}

void XsrScheme::CheckUnlockedArea() const
{
    if (m_UnlockedAreaStartBlk < std::max(m_usUBAStartNo, m_layout.bootBlocks))
        Fail(Error::BadSetting, "Start of second partition is below UBA start");
    if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        Fail(Error::BadSetting, "Start of second partition overlaps with RBA area");
}

void XsrScheme::CountDataBlocks()
{
    if (m_usRBABlkAmount < PcbCount())
        Fail(Error::BadSetting, Format("RBA area is too small for the %d PCB blocks", PcbCount()));
    if (m_img_blocks < m_usUBAStartNo + m_usRBABlkAmount)
        Fail(Error::BadSetting, "Image has fewer blocks than UBA start and RBA area together");
    m_dataBlocks = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;
}

void XsrScheme::SelectPcbs(u32 first) const
{
    for (BlockMap map : {BlockMap::Program, BlockMap::Erase})
        SelectBlocks(first, first + PcbCount(), true, map);
}

int XsrScheme::BadBlocksReadNotify()
{
    const int stop = BadBlockMgr::BadBlocksReadNotify();
    return stop ? stop : PCBBufferGenerate();
}

int XsrScheme::CalculateReplacementBlks()
{
    for (int dut : kDuts)
        Allocate(dut);
    return 0;
}

void XsrScheme::Allocate(int dut)
{
    const BadBlockList& bad = BadBlocks(dut);
    // The two fronts, each as the block that it handed out last.
    u32 up = m_usRBAStartNo - 1;
    u32 down = m_dev_blocks;
    const auto takeLow = [&] { return up = bad.GoodUp(up + 1); };
    const auto takeTop = [&] { return down = down ? bad.GoodDown(down - 1).value_or(0) : 0; };

    for (u32 pcb = 0; pcb < PcbCount(); ++pcb)
        m_pcbBlocks[dut][pcb] = pcb < m_layout.lowPcbs ? takeLow() : takeTop();

    m_replacements[dut].clear();
    for (u32 block : bad.Between(m_layout.bootBlocks, m_usRBAStartNo - 1))
        m_replacements[dut].push_back({block, block < m_UnlockedAreaStartBlk ? takeTop() : takeLow()});

    if (up >= down)
        Fail(Error::Configuration, "RBA table overflow");
}

std::span<const XsrScheme::Replacement> XsrScheme::MapEntries(int dut, Kind map) const
{
    const auto& all = m_replacements[dut];
    const auto unlocked = std::ranges::lower_bound(all, m_UnlockedAreaStartBlk, {}, &Replacement::bad);
    return map == kLBMP ? std::span(all.begin(), unlocked) : std::span(unlocked, all.end());
}

u32 XsrScheme::PcbIndex(u32 logical) const
{
    if (logical - m_dataBlocks >= PcbCount())
        Fail(Error::OutOfRange);
    return logical - m_dataBlocks;
}

void XsrScheme::BlockNumTranslate(u32 logical, u32* physical)
{
    // The checks of Initialize keep all data blocks below the RBA.
    if (logical < m_dataBlocks)
        return TranslateReplaced(m_usUBAStartNo + logical, physical);
    const u32 pcb = PcbIndex(logical);
    for (int dut : kDuts)
        physical[dut] = m_pcbBlocks[dut][pcb];
}
