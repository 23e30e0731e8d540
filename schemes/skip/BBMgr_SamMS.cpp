#include "bbm/BBMgr_Skip.h"
#include "bbm/SectorEcc.h"

namespace {

constexpr u32 kSlotBytes = 2;
constexpr u16 kGoodBlock = 0xFFFF;
constexpr u32 kGapEccOffset = 8;

/// Keeps a replacement table, the BBFI, in the highest good block, and takes replacements from below it. Page 0 of
/// that block gets the image's first page, and the rest of the image moves down by one page.
///
/// The BBFI is a row of 16-bit slots: the bad count, then one for each device block. After as many slots as a page has
/// main words comes a gap of as many as it has spare words, so only on a 16-bit bus is a run a page.
class BBMgr_SamMS : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~BBMgr_SamMS() override { dbgprintf("BBMgr_SamMS: dtor\n"); }

    void Initialize() override;
    int BadBlocksReadNotify() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    /// The bad count, in which the bad blocks passed on the way down from the top count twice.
    u32 BuildTable(int dut);
    void FillGaps(Bytes table) const;
    u8* PageBehind(u32 block, u32 page, const ImagePageInfo& image);

    u64 SlotOffset(u32 slot) const { return kSlotBytes * (slot + u64{m_spare_size} * (slot / m_page_size)); }
    u64 GetPointerToBlockInBBFI(u32 block) const { return SlotOffset(block + 1); }
    u32 LogicalTableBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }

    PerDut<u32> m_tableBlock = {};
    SocketPages m_tables;
    HostBuffer m_firstImagePage;
    HostBuffer m_nextImagePage;
};

void BBMgr_SamMS::Initialize()
{
    m_firstImagePage = NewBuffer(m_page_bytes);
    m_nextImagePage = NewBuffer(m_page_bytes);
    FetchImage(0, m_firstImagePage);
    m_tables = NewSocketPages(m_pages_per_blk - 1);
    BadBlockMgr::Initialize();
}

int BBMgr_SamMS::BadBlocksReadNotify()
{
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    int stop = 0;
    for (int dut : kDuts) {
        if (BuildTable(dut) >= m_blk_bad_max)
            stop |= Reject(dut, "Number of bad blocks exceeds maximum on dut%d", SocketOf(dut));
    }
    return stop;
}

u32 BBMgr_SamMS::BuildTable(int dut)
{
    const BadBlockList& bad = BadBlocks(dut);
    PageWriter table(m_tables.Erased(dut));
    m_tableBlock[dut] = bad.GoodDown(m_dev_blocks - 1).value_or(0);
    u32 count = m_dev_blocks - 1 - m_tableBlock[dut];
    if (count >= m_blk_bad_max)
        return count;
    if (GetPointerToBlockInBBFI(m_dev_blocks - 1) + kSlotBytes > m_tables.Of(dut).size())
        Fail(Error::BadSetting, "The BBFI does not fit into one block");

    u16 candidate = static_cast<u16>(m_tableBlock[dut] - 1);
    for (u32 block : bad) {
        for (++count; bad.IsBad(candidate) && count <= m_blk_bad_max; ++count)
            --candidate;
        table.At(GetPointerToBlockInBBFI(block)).Le16(candidate--);
    }
    table.At(0).Le16(count);
    FillGaps(m_tables.Of(dut));
    return count;
}

/// The gap behind each full run gets the spare area of the image's first page, and an ECC.
void BBMgr_SamMS::FillGaps(Bytes table) const
{
    const Bytes spareTemplate = Bytes(m_firstImagePage).subspan(m_mainarea_sz_bytes);
    for (u32 slots = m_page_size; slots <= m_dev_blocks + 1; slots += m_page_size) {
        const u64 gap = SlotOffset(slots - 1) + kSlotBytes;
        PageWriter(table).At(gap).Bytes(spareTemplate);
        const SectorEcc code = make_ecc_512(Slice(table, gap - m_mainarea_sz_bytes, kSectorBytes));
        PageWriter(table).At(gap + kGapEccOffset).Bytes(code);
    }
}

void BBMgr_SamMS::BlockNumTranslate(u32 logical, u32* physical)
{
    for (int dut : kDuts) {
        if (logical == LogicalTableBlock()) {
            physical[dut] = m_tableBlock[dut];
            continue;
        }
        const u16 entry = PageReader(m_tables.Of(dut)).At(GetPointerToBlockInBBFI(logical)).Le16();
        physical[dut] = entry == kGoodBlock ? logical : entry;
    }
}

void BBMgr_SamMS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block != LogicalTableBlock()) {
        ServeAll(mode, data, PageBehind(block, page, image));
    } else if (page == 0) {
        mode = DATA_MODE_SET;
        std::fill_n(data, MAX_SOCKET_NUM, m_firstImagePage.data());
    } else if (page < m_pages_per_blk) {
        m_tables.Serve(mode, data, page - 1);
        ShareErasedPages(mode, data, m_page_bytes);
    } else {
        Fail(Error::BadSetting, "Bad pBFFI");
    }
}

u8* BBMgr_SamMS::PageBehind(u32 block, u32 page, const ImagePageInfo& image)
{
    if (page + 1 < m_pages_per_blk)
        return ImagePage(block, page + 1, image);
    const u64 nextBlock = ImageOffset(block + 1);
    if (u8* inWindow = image.Find(nextBlock, m_page_sz_bytes))
        return inWindow;
    FetchImage(nextBlock, m_nextImagePage);
    return m_nextImagePage.data();
}

} // namespace

BB_SCHEME(BBMgr_SamMS, 0x10, "Samsung Windows CE style");
