#include "bbm/BBMgr_Skip.h"

namespace {

constexpr u32 kMapCopies = 2;

// The map sector
constexpr u8 kTag[] = {0x0E, 0xC7, 0xB3, 0x5D};
constexpr u32 kEntriesOffset = 12;
constexpr u32 kEntries = 120;
constexpr u32 kChecksumOffset = 508;

// What an entry says about its reserve block, unless it names the block that it replaces.
constexpr u32 kMapBlock = 0x00FFFFFC;
constexpr u32 kBadBlock = 0x00FFFFF9;
constexpr u32 kFreeBlock = 0x00FFFFFF;
constexpr u32 kNoSuchBlock = 0xFFFFFFFF;

/// Reserves the top blocks of the device. The lowest two good ones hold a sector that says what each reserve block is
/// used for; replacements are taken from the top down. Two image blocks stand in for the map blocks.
class BBMgr_TD_HIFFS : public BBMgr_Skip {
public:
    explicit BBMgr_TD_HIFFS(const BB_SCHEME_PARAMS& params) : BBMgr_Skip(params)
    {
        dbgprintf("BBMgr_TD_HIFFS: ctor\n");
    }
    ~BBMgr_TD_HIFFS() override { dbgprintf("BBMgr_TD_HIFFS: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override;
    u32 NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    /// The entry of a physical block at or above the reserve's start.
    u32 Entry(int dut, u32 block) const;
    void WriteMapSector(int dut, u32 copy);
    /// The reserve always has one for a block below it, since it is two blocks larger than the list can be.
    u32 Replacement(int dut, u32 bad) const
    {
        return BadBlocks(dut).GoodDown(m_dev_blocks - 1, BadBlocks(dut).CountBelow(bad)).value_or(bad);
    }

    u32 m_mapLogical1 = 0;
    u32 m_mapLogical2 = 0;
    u32 m_reserveStart = 0;
    PerDut<u32> m_Map_PhyBlk_1 = {};
    PerDut<u32> m_Map_PhyBlk_2 = {};
    SocketPages m_mapPages; ///< page 0 for map block 1, page 1 for map block 2
};

void BBMgr_TD_HIFFS::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_TD_HIFFS::Initialize()\n");
    m_mapPages = NewSocketPages(kMapCopies);
    if (m_blk_bad_max > kEntries) {
        Log("ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n", m_blk_bad_max);
        Fail(Error::BadSetting, "Too many bad block allowed");
    }
    const u32 reserveBlocks = m_blk_bad_max + kMapCopies;
    if (NumBlocksProgGet() < reserveBlocks)
        Fail(Error::BadSetting, "Image area is smaller than the reserve.");

    m_mapLogical2 = NumBlocksProgGet() - reserveBlocks;
    m_mapLogical1 = m_mapLogical2 + 1;
    Log("The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there should be empty in your "
        "data file\n",
        m_mapLogical1, m_mapLogical2);
    m_reserveStart = m_dev_blocks - reserveBlocks;
    SelectBlock(m_mapLogical1, true);
    SelectBlock(m_mapLogical2, true);
    CommitSelection();
}

int BBMgr_TD_HIFFS::BadBlocksReadNotify()
{
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    BlockNumTranslate_Skip(m_reserveStart + 1, m_Map_PhyBlk_1.data(), m_reserveStart);
    BlockNumTranslate_Skip(m_reserveStart, m_Map_PhyBlk_2.data(), m_reserveStart);
    dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0], m_Map_PhyBlk_1[1],
              m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
    dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0], m_Map_PhyBlk_2[1],
              m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);

    int stop = 0;
    for (int dut : kDuts) {
        for (u32 copy = 0; copy < kMapCopies; ++copy)
            WriteMapSector(dut, copy);
        // The lowest bad block has the highest replacement.
        const BadBlockList& bad = BadBlocks(dut);
        if (bad.CountBelow(m_reserveStart) && Replacement(dut, bad[0]) >= m_reserveStart + kEntries)
            stop |= Reject(dut, "The map sector has no entry for replacement block %u on Skt%d",
                           Replacement(dut, bad[0]), SocketOf(dut));
    }
    return stop;
}

u32 BBMgr_TD_HIFFS::Entry(int dut, u32 block) const
{
    const BadBlockList& bad = BadBlocks(dut);
    if (block >= m_dev_blocks)
        return kNoSuchBlock;
    if (block == m_Map_PhyBlk_1[dut] || block == m_Map_PhyBlk_2[dut])
        return kMapBlock;
    if (bad.IsBad(block))
        return kBadBlock;
    const u32 goodAbove = m_dev_blocks - 1 - block - bad.CountBetween(block, m_dev_blocks - 1);
    return goodAbove < bad.CountBelow(m_reserveStart) ? bad[goodAbove] : kFreeBlock;
}

void BBMgr_TD_HIFFS::WriteMapSector(int dut, u32 copy)
{
    PageWriter sector(m_mapPages.Page(dut, copy));
    sector.Fill(0, kSectorBytes).At(0).Bytes(kTag).U8(copy).At(kEntriesOffset);
    for (u32 index = 0; index < kEntries; ++index)
        sector.Le32(Entry(dut, m_reserveStart + index));

    u32 checksum = 0;
    for (PageReader words(sector.Sector(0)); words.Position() < kChecksumOffset;)
        checksum += words.Le32();
    sector.At(kChecksumOffset).Le32(checksum);
}

void BBMgr_TD_HIFFS::BlockNumTranslate(u32 logical, u32* physical)
{
    for (int dut : kDuts) {
        if (logical == m_mapLogical1)
            physical[dut] = m_Map_PhyBlk_1[dut];
        else if (logical == m_mapLogical2)
            physical[dut] = m_Map_PhyBlk_2[dut];
        else if (logical < m_reserveStart && BadBlocks(dut).IsBad(logical))
            physical[dut] = Replacement(dut, logical);
        else
            physical[dut] = logical;
    }
}

void BBMgr_TD_HIFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block == m_mapLogical1 || block == m_mapLogical2) {
        if (page == 0)
            m_mapPages.Serve(mode, data, block == m_mapLogical2);
        return;
    }
    // The image's blocks in the reserve are written only where the reserve block is free.
    for (int dut : kDuts) {
        if (block >= m_reserveStart && Entry(dut, block) != kFreeBlock) {
            mode = DATA_MODE_SET;
            data[dut] = nullptr;
        }
    }
}

} // namespace

BB_SCHEME(BBMgr_TD_HIFFS, 0xD6, "MTK_MTD_MP");
