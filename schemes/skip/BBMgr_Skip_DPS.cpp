#include "bbm/BBMgr_Skip.h"
#include "ecc/Hamming.h"
#include "schemes/skip/DpsPage.h"
#include "schemes/skip/SkipSettings.h"

namespace {

constexpr u32 kSectors = 4;
constexpr u32 kLongestRun = 14;
constexpr u32 kTopRecord = 15;
constexpr u32 kSecondMarkPosition = 53;

// The image's numbers may be anything, and wrap around in 32 bits.

u32 MovedUp(const BadBlockList& bad, u32 block)
{
    for (u32 listed : bad)
        block += listed <= block;
    return block;
}

u32 MovedDown(const BadBlockList& bad, u32 block)
{
    for (u32 index = bad.size(); index-- > 0;)
        block -= bad[index] >= block;
    return block;
}

/// The records in use are those whose blocks ascend from record 0 on.
u32 RecordsInUse(const DpsPage& dps)
{
    u32 count = 1;
    while (count < kLongestRun && dps.Get(DpsPage::BlockOffset(count)) > dps.Get(DpsPage::BlockOffset(count - 1)))
        ++count;
    return count;
}

void Patch(const DpsPage& dps, const BadBlockList& bad)
{
    const auto move = [&](u32 offset, auto moved) { dps.Set(offset, moved(bad, dps.Get(offset))); };
    move(DpsPage::kEndBlockOffset, MovedUp);
    dps.Set(DpsPage::kBadCountOffset, bad.size());
    for (u32 record = 0, inUse = RecordsInUse(dps); record < inUse; ++record)
        move(DpsPage::BlockOffset(record), MovedUp);
    move(DpsPage::BlockOffset(kTopRecord), MovedDown);

    for (u32 index = 0; index < kSectors; ++index) {
        const Bytes sector = dps.Sector(index);
        PageWriter(sector).At(DpsPage::kHammingOffset).Le(ecc::make_ecc_256word(sector), 3);
    }
}

/// Skips bad blocks, puts the last four programmed blocks on the device's highest good ones, and corrects the block
/// numbers in the DPS page of each.
class BBMgr_Skip_DPS : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_Skip_DPS() override { dbgprintf("BBMgr_Skip_DPS: dtor\n"); }

    void Initialize() override;
    u32 NumBlocksReadGet() override { return FirstBootBlock(); }
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    u32 FirstBootBlock() { return NumBlocksProgGet() - DpsPage::kBootBlocks; }

    SocketPages m_dpsPages;
};

void BBMgr_Skip_DPS::Initialize()
{
    BadBlockMgr::Initialize();
    RequireBusWidth(m_dev_word_size == 1);
    m_SpecialBBMark = SpecialBBMarkDescriptor(kSecondMarkPosition + 1, MARK_LOW_AND, {0, kSecondMarkPosition});
    m_dpsPages = NewSocketPages(1, "Allocation of DPS Failed.");
    if (NumBlocksProgGet() < DpsPage::kBootBlocks)
        Fail(Error::BadSetting, "No room for the four DPS blocks");
}

void BBMgr_Skip_DPS::BlockNumTranslate(u32 logical, u32* physical, u32 start)
{
    if (logical < FirstBootBlock()) {
        BlockNumTranslate_Skip(logical, physical, start);
        return;
    }
    for (int dut : kDuts)
        physical[dut] = BadBlocks(dut).GoodDown(m_dev_blocks - 1, NumBlocksProgGet() - 1 - logical).value_or(kUnmapped);
}

void BBMgr_Skip_DPS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, image);
    if (block < FirstBootBlock() || page != 0)
        return;
    if (m_page_bytes < kSectors * DpsPage::kHammingStride)
        Fail(Error::OutOfRange);
    for (int dut : kDuts)
        Patch({m_dpsPages.CopyOf(dut, data[dut]), DpsPage::kHammingStride}, BadBlocks(dut));
    m_dpsPages.Serve(mode, data);
}

} // namespace

BB_SCHEME(BBMgr_Skip_DPS, 0x54, "Skip with DPS");
