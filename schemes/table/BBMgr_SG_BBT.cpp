#include "schemes/table/TwoCopyTableScheme.h"

namespace {

/// Skips bad blocks from block 0 on. The logical blocks between that area and the tables stay at their own numbers.
class BBMgr_SG_BBT : public TwoCopyTableScheme {
public:
    using TwoCopyTableScheme::TwoCopyTableScheme;
    ~BBMgr_SG_BBT() override { dbgprintf("BBMgr_SG_BBT: dtor\n"); }

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    void MapImage(int dut) override;
    u32 SkippedBlocks() const { return m_dev_blocks - std::min(m_blk_bad_max, m_dev_blocks); }
};

void BBMgr_SG_BBT::Initialize()
{
    TwoCopyTableScheme::Initialize();
    ReserveTables();
}

void BBMgr_SG_BBT::MapImage(int dut)
{
    GoodBlockWalk good(BadBlocks(dut), 0);
    for (u32 block = 0; block < SkippedBlocks(); ++block)
        m_BlockMap.Set(dut, block, good.Take());
}

void BBMgr_SG_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    TwoCopyTableScheme::PageDataGet(block, page, mode, data, image);
    // The image's padding there would meet bad blocks, data that has slid up, or a table that has moved down.
    if (block >= SkippedBlocks() && block + kCopies < m_dev_blocks && IsErased({data[0], m_page_bytes}))
        ServeAll(mode, data, nullptr);
}

} // namespace

BB_SCHEME(BBMgr_SG_BBT, 0xE3, "Skip_SG_BBT");
