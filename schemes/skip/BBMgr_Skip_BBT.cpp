#include "bbm/BBMgr_Skip.h"

namespace {

/// Keeps physical block 0 for a block map and skips bad blocks behind it. The map takes the place of the last logical
/// block, whose image data is lost.
///
/// Entry 0 is 0, and entry n + 1 the physical block of logical block n, also behind the image; so the map block's own
/// entry is 0 too. The entries are big-endian and fill the data areas of as many pages as they need and the block has.
class BBMgr_Skip_BBT : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    u32 UsableBlocks() const { return m_dev_blocks - m_blk_bad_max; }
    u32 MapBlock() { return NumBlocksProgGet() - 1; }
    void mapblock();
    void BuildMapPage(int dut, u32 page);

    PerDut<HostArray<u16>> m_maps;
    SocketPages m_mapPages;
};

void BBMgr_Skip_BBT::Initialize()
{
    BBMgr_Skip::Initialize();
    SelectBlocks(Optional("Special partition end block", m_dev_blocks), m_dev_blocks, false);
    SelectBlock(MapBlock(), true);
    CommitSelection();

    for (HostArray<u16>& map : m_maps)
        map = HostArray<u16>(*m_prog_api_p, u64{UsableBlocks()} + 1, 0xFFFF);
    m_mapPages = NewSocketPages();
}

void BBMgr_Skip_BBT::BlockNumTranslate(u32 logical, u32* physical, u32 start)
{
    if (logical == MapBlock())
        std::fill_n(physical, MAX_SOCKET_NUM, 0);
    else
        BBMgr_Skip::BlockNumTranslate(logical + 1, physical, start);
}

int BBMgr_Skip_BBT::BadBlocksReadNotify()
{
    const int stop = BBMgr_Skip::BadBlocksReadNotify();
    mapblock();
    return stop;
}

void BBMgr_Skip_BBT::mapblock()
{
    for (int dut : kDuts)
        m_maps[dut][0] = 0;
    for (u32 logical = 0; logical < UsableBlocks(); ++logical) {
        PerDut<u32> physical;
        BlockNumTranslate(logical, physical.data(), 0);
        for (int dut : kDuts)
            m_maps[dut][logical + 1] = static_cast<u16>(physical[dut]);
    }
}

void BBMgr_Skip_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block != MapBlock())
        return BBMgr_Skip::PageDataGet(block, page, mode, data, image);
    for (int dut : kDuts)
        BuildMapPage(dut, page);
    m_mapPages.Serve(mode, data);
    ShareErasedPages(mode, data, m_page_bytes);
}

void BBMgr_Skip_BBT::BuildMapPage(int dut, u32 page)
{
    const u32 entriesPerPage = m_mainarea_sz_bytes / sizeof(u16);
    const u32 end = std::min((page + 1) * entriesPerPage, UsableBlocks() + 1);
    PageWriter entries(m_mapPages.Erased(dut));
    for (u32 entry = page * entriesPerPage; entry < end; ++entry)
        entries.Be16(m_maps[dut][entry]);
}

} // namespace

BB_SCHEME(BBMgr_Skip_BBT, 0xF7, "Skip BBT");
