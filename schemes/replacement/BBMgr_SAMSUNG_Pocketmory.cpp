#include "bbm/SchemeRecord.h"
#include "schemes/replacement/VflContext.h"

namespace {

using enum VflLayout::AreaIndex;

// In the option of area 1. Any bit of a field switches it on.
constexpr u32 kTwoPlanes = 0x000F0000;
constexpr u32 kTwoDies = 0x0F000000;
constexpr u32 kTwoChips = 0xF0000000;

constexpr u32 kOpenEnd = 0xFFFFFFFF;
constexpr u32 kFlagPage = 126;

/// Divides the device into banks of seven areas, each bank with a context record that lists its bad blocks. Those of
/// the two data areas are replaced from the bank's reserve. The image holds the banks one behind the other.
class BBMgr_SAMSUNG_Pocketmory : public BadBlockMgr {
public:
    explicit BBMgr_SAMSUNG_Pocketmory(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params)
    {
        dbgprintf("BBMgr_SAMSUNG_Pocketmory: ctor\n");
    }
    ~BBMgr_SAMSUNG_Pocketmory() override { dbgprintf("BBMgr_SAMSUNG_Pocketmory: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override { m_maps.Translate(logical, physical); }
    u32 NumBlocksProgGet() override { return m_img_blocks; }
    u32 NumBlocksReadGet() override { return m_img_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override;

private:
    /// Blocks of a bank that get no data: from `first` up to, but not including, `end`.
    struct Pad {
        u64 first;
        u64 end;
    };

    void ReadAreas();
    void CheckSettings() const;
    Pad PadOf(int area) const;
    void DeselectPads() const;

    /// On a 16-bit bus the spare area of a context page reads as a bad-block mark, and with two planes the status of
    /// the context area's first block, the usual context block, chooses the context block. A job that programs scans
    /// before it writes the page; any other job cannot tell that block of a written device from a bad one.
    bool MayTakeContextBlockForBad() const
    {
        return Is16Bit() && m_layout.planeFactor == 2 && m_prog_api_p->JobTypeGet() != FlashProgAPI::kProgramJob;
    }
    void MapBlocks(int dut) const;
    void CheckToc(int dut) const;
    bool DataAreasExceedReserve(int dut) const;
    void MapBank(int dut, u32 bank, const BadBlockList& bad) const;
    void PackPairs(int dut) const;
    void MapDataArea(int dut, u32 bank, const VflLayout::Area& area, const BadBlockList& bad) const;
    /// Both numbers count from the start of the bank. A block beyond the bank's share of the image is left alone.
    void Map(int dut, u32 bank, u64 logical, u64 physical) const;

    void ServeBankPage(u32 bank, VflPageKind kind, DATA_MODE_E& mode, u8** data) const;

    u32 BankBlocks() const { return m_dev_blocks / m_dwTotBankNum; }
    u32 LogicalStart(u32 bank) const { return bank * (m_layout[kHighData].end + 1); }
    u32 PhysicalStart(u32 bank) const { return bank * BankBlocks(); }
    /// The socket's bad blocks from a bank's start on, counted from there.
    BadBlockList BadBlocksFrom(int dut, u32 bank) const;
    VflContext Context(int dut, u32 bank) const { return VflContext(m_records.Page(dut, bank)); }

    VflLayout m_layout;
    u32 m_dwTotBankNum = 1;
    SocketMaps m_maps;
    SocketPages m_records; ///< a "page" for each bank
    SocketPages m_pages;
};

void BBMgr_SAMSUNG_Pocketmory::Initialize()
{
    dbgprintf("BBMgr_SAMSUNG_Pocketmory: Initialize\n");
    BadBlockMgr::Initialize();
    ReadAreas();

    const auto factor = [this](u32 field) { return m_layout[kSystem].option & field ? 2u : 1u; };
    m_layout.planeFactor = factor(kTwoPlanes);
    m_layout.deviceBlocks = m_dev_blocks;
    m_dwTotBankNum = factor(kTwoDies) * factor(kTwoChips);
    dbgprintf("m_dwTotBankNum = %d\n", m_dwTotBankNum);
    CheckSettings();
    DeselectPads();

    m_maps = NewSocketMaps();
    m_pages = NewSocketPages();
    m_records = SocketPages(*m_prog_api_p, VflContext::kBytes, m_dwTotBankNum);
}

void BBMgr_SAMSUNG_Pocketmory::ReadAreas()
{
    for (int index = 0; index < VflLayout::kAreas; ++index) {
        const auto read = [&](const char* field) {
            return Required(Format("PocketMory %d %s", index + 1, field).c_str());
        };
        VflLayout::Area& area = m_layout.areas[index];
        area = {read("Start"), read("End"), read("Length"), read("Option")};
        if (area.end > m_dev_blocks && area.end != kOpenEnd)
            Fail(Error::BadSetting, "Partition End Address exceeds device size.");
    }
}

void BBMgr_SAMSUNG_Pocketmory::CheckSettings() const
{
    if (m_mainarea_sz_bytes < VflContext::kBytes || m_spare_sz_bytes < VflSpareBytes(m_mainarea_sz_bytes))
        Fail(Error::BadSetting, "The device's pages are too small for the VFL context");
    if (m_dwTotBankNum > 1 && m_layout[kHighData].end >= BankBlocks())
        Fail(Error::BadSetting, "PocketMory 7 End exceeds the size of a bank");
    for (int area = 0; area < VflLayout::kAreas; ++area)
        if (const Pad pad = PadOf(area); pad.first > pad.end)
            Fail(Error::BadSetting, Format("PocketMory area %d overlaps another or runs backwards", area + 1));
    if (m_layout[kHighData].start < m_layout[kReserve].start || m_layout.ReserveBlocks() > VflContext::kListEntries)
        Fail(Error::BadSetting, "PocketMory 7 Start must lie 0 to 800 blocks above PocketMory 6 Start");
}

/// An area's pad lies in front of it, that of the last area behind its data. So the reserve has none behind it.
BBMgr_SAMSUNG_Pocketmory::Pad BBMgr_SAMSUNG_Pocketmory::PadOf(int area) const
{
    if (area == kHighData)
        return {m_layout[area].DataEnd(), u64{m_layout[area].end} + 1};
    return {area == kSystem ? 0 : m_layout[area - 1].DataEnd(), m_layout[area].start};
}

void BBMgr_SAMSUNG_Pocketmory::DeselectPads() const
{
    for (int area = kAreas - 1; area >= 0; --area) {
        const Pad pad = PadOf(area);
        for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
            const u32 start = LogicalStart(bank);
            dbgprintf("dwBankCnt = %d, dwStart = %d, m_dwPad[%d] = %d\n", bank, start, area,
                      static_cast<u32>(pad.end - pad.first));
            SelectBlocks(start + pad.first, start + pad.end, false);
            SelectBlock(start + m_layout[kContext].start, true);
        }
        SelectBlock(0, true);
    }
    CommitSelection();
}

int BBMgr_SAMSUNG_Pocketmory::BadBlocksReadNotify()
{
    int stop = BadBlockMgr::BadBlocksReadNotify();
    if (stop)
        return stop;
    for (int dut : kDuts)
        for (u32 bank = 0; bank < m_dwTotBankNum; ++bank)
            if (const u32 block = PhysicalStart(bank); BadBlocks(dut).IsBad(block))
                stop |= Reject(dut, "System block is bad, %d bad block in socket %d \n", block, SocketOf(dut));
    if (MayTakeContextBlockForBad()) {
        // Placed by another status, the context block would read back from the block beside it.
        for (int dut : kDuts)
            for (u32 bank = 0; bank < m_dwTotBankNum; ++bank)
                if (const u32 block = PhysicalStart(bank) + m_layout[kContext].start; BadBlocks(dut).IsBad(block))
                    stop |= Reject(dut, "Cannot tell the context block from a bad block, %d bad block in socket %d \n",
                                   block, SocketOf(dut));
    }
    if (stop)
        return stop;

    m_maps.Clear();
    for (int dut : kDuts)
        MapBlocks(dut);
    return 0;
}

BadBlockList BBMgr_SAMSUNG_Pocketmory::BadBlocksFrom(int dut, u32 bank) const
{
    BadBlockList relative;
    for (u32 block : BadBlocks(dut).Between(PhysicalStart(bank), m_dev_blocks - 1))
        relative.Add(block - PhysicalStart(bank));
    return relative;
}

/// A socket that is rejected here has failed, but the power-up goes on whatever the host answers.
void BBMgr_SAMSUNG_Pocketmory::MapBlocks(int dut) const
{
    for (u32 bank = 0; bank < m_dwTotBankNum; ++bank)
        for (u32 block = 0; block < BankBlocks(); ++block)
            Map(dut, bank, block, block);

    CheckToc(dut);
    for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
        const BadBlockList bad = BadBlocksFrom(dut, bank);
        const bool reserveSuffices = Context(dut, bank).Build(bank, m_layout, bad);
        if (!reserveSuffices || DataAreasExceedReserve(dut))
            Reject(dut, "Not enough blocks in VFS reserved area on DUT%d \n", SocketOf(dut));
        MapBank(dut, bank, bad);
    }
}

/// Looks at bank 0 only.
void BBMgr_SAMSUNG_Pocketmory::CheckToc(int dut) const
{
    const VflLayout::Area& toc = m_layout[kToc];
    if (toc.end - toc.start - toc.length + 1 < BadBlocks(dut).CountBetween(toc.start, toc.end))
        Reject(dut, "Not enough blocks in TOC on DUT%d \n", SocketOf(dut));
}

/// Looks at bank 0 only, and keeps one block of the reserve in hand.
bool BBMgr_SAMSUNG_Pocketmory::DataAreasExceedReserve(int dut) const
{
    const auto within = [this](int area, u32 block) {
        return block >= m_layout[area].start && block <= m_layout[area].end;
    };
    const auto isData = [&](u32 block) { return within(kLowData, block) || within(kHighData, block); };
    const u32 count = static_cast<u32>(std::ranges::count_if(BadBlocks(dut), isData));
    return m_layout[kReserve].end - m_layout[kReserve].start < count;
}

void BBMgr_SAMSUNG_Pocketmory::MapBank(int dut, u32 bank, const BadBlockList& bad) const
{
    // Of the TOC only the first block moves.
    const VflLayout::Area& toc = m_layout[kToc];
    Map(dut, bank, toc.start, std::min(bad.GoodUp(toc.start), std::max(toc.start, toc.end)));

    if (bank == 0)
        PackPairs(dut);
    MapDataArea(dut, bank, m_layout[kLowData], bad);
    if (const auto block = Context(dut, bank).ContextBlock())
        Map(dut, bank, m_layout[kContext].start, u64{m_layout[kContext].start} + *block);
    MapDataArea(dut, bank, m_layout[kHighData], bad);
}

/// Drops each pair that has a bad block. The walk takes in the pair at the end of the area's data.
void BBMgr_SAMSUNG_Pocketmory::PackPairs(int dut) const
{
    const VflLayout::Area& area = m_layout[kPairs];
    u32 logical = area.start;
    for (u32 pair = area.start; pair <= area.DataEnd() && logical < m_dev_blocks; pair += 2) {
        if (BadBlocks(dut).CountBetween(pair, pair + 1) != 0)
            continue;
        Map(dut, 0, logical++, pair);
        Map(dut, 0, logical++, pair + 1);
    }
}

/// Goes by pairs too, and so one or two blocks beyond the area's data.
void BBMgr_SAMSUNG_Pocketmory::MapDataArea(int dut, u32 bank, const VflLayout::Area& area,
                                           const BadBlockList& bad) const
{
    const u64 end = std::min<u64>(u64{area.start} + (area.length & ~1u) + 2, m_dev_blocks);
    for (u32 block = area.start; block < end; ++block) {
        const auto entry = bad.IsBad(block) ? Context(dut, bank).ReplacementOf(block) : std::nullopt;
        Map(dut, bank, block, entry ? u64{m_layout[kReserve].start} + *entry : block);
    }
}

void BBMgr_SAMSUNG_Pocketmory::Map(int dut, u32 bank, u64 logical, u64 physical) const
{
    const u32 end = bank + 1 < m_dwTotBankNum ? LogicalStart(bank + 1) : m_dev_blocks;
    if (LogicalStart(bank) + logical < end)
        m_maps.Set(dut, static_cast<u32>(LogicalStart(bank) + logical),
                   static_cast<u32>(PhysicalStart(bank) + physical));
}

void BBMgr_SAMSUNG_Pocketmory::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    u8* imagePage = ImagePage(block, page, image);
    for (u32 bank = 0; bank < m_dwTotBankNum; ++bank) {
        if (block == LogicalStart(bank) && page == kFlagPage)
            return ServeBankPage(bank, VflPageKind::Flags, mode, data);
        if (block == LogicalStart(bank) + m_layout[kContext].start && page == 0)
            return ServeBankPage(bank, VflPageKind::Context, mode, data);
    }
    ServeAll(mode, data, IsErased({imagePage, m_page_sz_bytes}) ? nullptr : imagePage);
}

void BBMgr_SAMSUNG_Pocketmory::ServeBankPage(u32 bank, VflPageKind kind, DATA_MODE_E& mode, u8** data) const
{
    for (int dut : kDuts) {
        const Bytes page = m_pages.Erased(dut);
        if (kind == VflPageKind::Flags)
            PageWriter(page).Bytes(Context(dut, bank).Status());
        else
            PageWriter(page).Bytes(m_records.Page(dut, bank)).Fill(0, m_mainarea_sz_bytes - VflContext::kBytes);
        MakeSpareData(page.first(m_mainarea_sz_bytes), page.subspan(m_mainarea_sz_bytes), kind);
    }
    m_pages.Serve(mode, data);
}

} // namespace

BB_SCHEME(BBMgr_SAMSUNG_Pocketmory, 0x6F, "Samsung PocketMory Filesystem");
