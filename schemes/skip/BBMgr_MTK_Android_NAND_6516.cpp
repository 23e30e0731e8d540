#include "schemes/skip/ListPageScheme.h"

namespace {

/// Skips bad blocks, and adds a re-mark block behind the image, which goes to the device's last block. Four of its
/// pages hold a text and a bad-block mark; its last page lists the socket's bad blocks.
class BBMgr_MTK6516 : public ListPageScheme {
public:
    using ListPageScheme::ListPageScheme;
    ~BBMgr_MTK6516() override { dbgprintf("BBMgr_MTK6516: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    u32 NumBlocksProgGet() override { return ReMarkBlock() + 1; }
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int NeedBBMStyleErase() override { return 1; }

private:
    static constexpr char MARK[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

    bool IsListPage(u32 block, u32 page) override { return block == ReMarkBlock() && page == m_pages_per_blk - 1; }
    u32 ListCapacity() const override { return m_page_bytes / sizeof(u32); }
    void WriteListPage(Bytes page, Blocks bad) const override;

    u32 ReMarkBlock() { return BBMgr_Skip::NumBlocksProgGet(); }
    bool IsTextPage(u32 page) const { return page <= 1 || page == m_pages_per_blk - 4 || page == m_pages_per_blk - 2; }
    u32 MarkPosition() const;
    void BuildTextPage();

    HostBuffer m_textPage;
    HostBuffer m_erasedPage;
};

void BBMgr_MTK6516::Initialize()
{
    ListPageScheme::Initialize();
    m_erasedPage = NewBuffer(m_page_bytes);
    BuildTextPage();
    SelectBlock(ReMarkBlock(), true);
    CommitSelection();
    dbgprintf("BBMgr_MTK6516::Initialize\n");
}

/// In 16-bit words from the start of the spare area, on an 8-bit bus too.
u32 BBMgr_MTK6516::MarkPosition() const
{
    constexpr u32 kNotSet = 0x0FFFFFFF;
    constexpr u32 kDefaultPosition = 24;
    const u32 position = Optional("BB: mark position", kNotSet);
    return position == kNotSet ? kDefaultPosition : position;
}

void BBMgr_MTK6516::BuildTextPage()
{
    m_textPage = NewBuffer(m_page_bytes);
    PageWriter page(m_textPage);
    page.Text(MARK).U8(0);
    // The terminator is exchanged with the erased byte behind it.
    if (Is16Bit())
        SwapPairs(Slice(Bytes(m_textPage), 0, sizeof MARK + 1));

    const u64 mark = (u64{m_mainarea_sz_bytes} / 2 + MarkPosition()) * 2;
    if (mark < m_page_bytes)
        page.At(mark).U8(0);
}

void BBMgr_MTK6516::BlockNumTranslate(u32 logical, u32* physical, u32 start)
{
    const u32 lastBlock = m_dev_blocks - 1;
    if (logical == ReMarkBlock()) {
        // Even when it is listed as bad: the mark that this scheme writes can make it scan so.
        std::fill_n(physical, MAX_SOCKET_NUM, lastBlock);
        return;
    }
    ListPageScheme::BlockNumTranslate(logical, physical, start);
    for (int dut : kDuts) {
        if (physical[dut] == lastBlock && IsActive(dut))
            Fail(Error::OutOfRange);
    }
}

int BBMgr_MTK6516::BadBlocksReadNotify()
{
    const int stop = ListPageScheme::BadBlocksReadNotify();
    dbgprintf("MARK = %s\n", MARK);
    return stop;
}

void BBMgr_MTK6516::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block == ReMarkBlock() && !IsListPage(block, page))
        ServeAll(mode, data, IsTextPage(page) ? m_textPage.data() : m_erasedPage.data());
    else
        ListPageScheme::PageDataGet(block, page, mode, data, image);
}

void BBMgr_MTK6516::WriteListPage(Bytes page, Blocks bad) const
{
    // Zeros end the list, and run on through the spare area.
    std::ranges::fill(page, 0);
    PageWriter list(page);
    for (u32 block : bad)
        list.Be32(block);
}

} // namespace

BB_SCHEME(BBMgr_MTK6516, 0xEE, "MTK Android Nand Writer 6516");
