#include "bbm/BBMgr_Skip.h"
#include "bbm/SectorEcc.h"
#include "schemes/skip/ReserveArea.h"

#include <numeric>

namespace {

constexpr u32 kReservedPer1024 = 20;
constexpr u32 kTableBlocks = 2;

// The table page
constexpr u16 kSignature = 0x817E;
constexpr u32 kHeaderBytes = 4;
constexpr u32 kEntryBytes = 4;
constexpr u32 kNoReplacement = 0;
constexpr u32 kSpareEccOffset = 6;

/// Replaces bad blocks from a reserve whose size follows from the device's, counting down, and lists the pairs in page
/// 0 of the last two blocks. The host's answer to a rejection is not heeded.
class BBMgrHYUNDAI : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgrHYUNDAI() override { dbgprintf("BBMgrHYUNDAI: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void BlockNumTranslate(u32 logical, u32* physical) override { dwBlockMap.Translate(logical, physical); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    /// Returns how many reserve blocks are used up, the bad ones among them included.
    u32 MapBlocks(int dut);
    void CheckMap(int dut) const;
    void BMPBufferGenerate(int dut, u32 dwBadBlkCnt);
    void SetSpareAreaValues(PageWriter& page) const;
    u32 FirstTableBlock() const { return m_dev_blocks - kTableBlocks; }

    u32 m_usRBAStart = 0;
    SocketMaps dwBlockMap;
    SocketPages m_tablePages;
};

void BBMgrHYUNDAI::Initialize()
{
    const u32 reserved = m_dev_blocks / 1024 * kReservedPer1024;
    m_usRBAStart = FirstTableBlock() - reserved;
    Log("Device Total Blocks=%d, Reserved Area Blocks = %d", m_dev_blocks, reserved);
    Log("User Block Start=%d", 0);
    RequireAreasFit(m_dev_blocks, m_img_blocks, m_usRBAStart, reserved);
    m_blk_bad_max = std::min(m_blk_bad_max, reserved);
    BadBlockMgr::Initialize();

    dwBlockMap = NewSocketMaps();
    m_tablePages = NewSocketPages();
    SelectBlocks(FirstTableBlock(), m_dev_blocks, true);
    CommitSelection();
    SelectBlocks(m_usRBAStart, FirstTableBlock(), false);
    CommitSelection();
}

int BBMgrHYUNDAI::BadBlocksReadNotify()
{
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    for (int dut : kDuts) {
        const u32 used = MapBlocks(dut);
        CheckMap(dut);
        BMPBufferGenerate(dut, used);
    }
    return 0;
}

u32 BBMgrHYUNDAI::MapBlocks(int dut)
{
    const BadBlockList& bad = BadBlocks(dut);
    const std::span<u32> map = dwBlockMap.Of(dut);
    std::iota(map.begin(), map.end(), 0u);

    // The reserve's first block is no candidate, yet the way past bad candidates may end on it.
    u32 lowestUsed = FirstTableBlock();
    for (u32 block : bad.Between(0, FirstTableBlock() - 1)) {
        map[block] = kNoReplacement;
        if (block <= m_usRBAStart && lowestUsed > m_usRBAStart + 1)
            map[block] = lowestUsed = bad.GoodDown(lowestUsed - 1).value_or(kNoReplacement);
    }
    return FirstTableBlock() - lowestUsed;
}

void BBMgrHYUNDAI::CheckMap(int dut) const
{
    const BadBlockList& bad = BadBlocks(dut);
    const auto unreplaced = [&](u32 block) { return dwBlockMap.Get(dut, block) == kNoReplacement; };
    if (std::ranges::any_of(bad.Between(0, m_usRBAStart - 1), unreplaced))
        Reject(dut, "Not enough blocks for reserved %d on DUT%d \n", bad.size(), SocketOf(dut));
    for (u32 block : bad.Between(FirstTableBlock(), m_dev_blocks - 1))
        Reject(dut, "Not enough blocks for bad block table area %d on DUT%d \n", block, SocketOf(dut));
}

void BBMgrHYUNDAI::BMPBufferGenerate(int dut, u32 dwBadBlkCnt)
{
    PageWriter page(m_tablePages.Erased(dut));
    const auto listed = BadBlocks(dut).Between(0, FirstTableBlock() - 1);
    if (kHeaderBytes + listed.size() * kEntryBytes > m_page_size) {
        Reject(dut, "The bad block table cannot hold %zu blocks on Skt%d", listed.size(), SocketOf(dut));
        return;
    }
    page.Be16(kSignature).Le16(dwBadBlkCnt);
    for (u32 block : listed)
        page.Le16(block).Le16(dwBlockMap.Get(dut, block));
    SetSpareAreaValues(page);
}

/// The spare bytes start at the page's count of main words, which on a 16-bit bus is the middle of the main area.
void BBMgrHYUNDAI::SetSpareAreaValues(PageWriter& page) const
{
    page.At(m_page_size + kSpareEccOffset).Bytes(EccGen3(page.Sector(0), /*invert*/ true));
}

void BBMgrHYUNDAI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block >= FirstTableBlock() && page == 0)
        m_tablePages.Serve(mode, data);
}

} // namespace

BB_SCHEME(BBMgrHYUNDAI, 0xDA, "HYUNDAI");
