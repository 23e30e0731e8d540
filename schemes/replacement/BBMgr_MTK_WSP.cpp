#include "ecc/Hamming.h"
#include "schemes/replacement/ReplacementScheme.h"

namespace {

constexpr u32 kTableBlocks = 2;

// The pages of a table block that get a table.
constexpr u32 kCursorPage = 0;
constexpr u32 kCursorOffset = 12;
constexpr u32 kBitMaskPage = 3;
constexpr u32 kFirstListPage = 4;

constexpr u32 kListEntryBytes = 2;

// The code covers so much of a page, whatever its size.
constexpr u32 kCodedBytes = 2048;
constexpr u32 kCodedSpareBytes = 64;

/// For each 256 bytes the parities of the bits whose index has a bit set, then of those that have it clear. Two such
/// codes fill the second half of a sector's 16 spare bytes.
void UpdateECCLargeBlk(ConstBytes main, Bytes spare)
{
    constexpr u32 kChunkBytes = 256;
    constexpr u32 kIndexBits = 11;
    for (u32 chunk = 0; chunk < kCodedBytes / kChunkBytes; ++chunk) {
        const ecc::Hamming code = ecc::HammingOf(Slice(main, chunk * kChunkBytes, kChunkBytes));
        PageWriter(spare).At(16 * (chunk / 2) + 8 + 4 * (chunk % 2)).Le16(code.odd).Le16(code.Even(kIndexBits));
    }
}

/// Replaces bad blocks from the bottom of the RBA upwards. The two highest good blocks get the image's last two, with
/// three tables laid over some of their pages: the next free replacement, a bit for each block, and a list.
class BBMgr_MTK_WSP : public ReplacementScheme {
public:
    explicit BBMgr_MTK_WSP(const BB_SCHEME_PARAMS& params) : ReplacementScheme(params)
    {
        dbgprintf("BBMgr_MTK_WSP::ctor\n");
    }
    ~BBMgr_MTK_WSP() override { dbgprintf("BBMgr_MTK_WSP: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    u32 NumBlocksReadGet() override { return m_dev_blocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    /// The reserve's logical blocks are not read: they have no data of the image.
    void PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override;

    /// Chooses every socket's replacements and builds its tables. Nonzero: stop.
    virtual int CalculateReplacementBlks();

private:
    struct Tables {
        std::array<u32, kTableBlocks> blocks = {}; ///< the highest first
        u32 cursor = 0;
        HostBuffer bitMask;
        HostBuffer list;
    };

    void CheckSettings() const;
    void Allocate(int dut);
    bool TablesFit(int dut) const;
    void BuildTables(int dut) const;
    void LayTableOver(Bytes buffer, u32 page, const Tables& tables) const;

    bool HasEcc() const { return m_page_size > 512; }
    bool IsTableBlock(u32 logical) const { return logical >= m_dev_blocks - kTableBlocks && logical < m_dev_blocks; }
    /// The list uses only the first half of each page.
    u32 ListBytesPerPage() const { return m_mainarea_sz_bytes / 2; }

    /// The number of replacement blocks, and also the list's size in bytes.
    u32 m_usBBTSize = 0;
    u32 m_usBitMaskSize = 0;
    PerDut<Tables> m_tables;
    SocketPages m_pages;
};

void BBMgr_MTK_WSP::Initialize()
{
    m_usBBTSize = Required("Bad Block Table Size");
    m_usBitMaskSize = Required("Bit Mask Table Size");
    dbgprintf("m_usBBTSize = %d\n", m_usBBTSize);
    dbgprintf("m_usBitMaskSize = %d\n", m_usBitMaskSize);
    m_blk_bad_max = m_usBBTSize;
    BadBlockMgr::Initialize();
    CheckSettings();

    m_usRBABlkAmount = m_usBBTSize + kTableBlocks;
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    m_dataBlocks = m_img_blocks - std::min(m_img_blocks, m_usRBABlkAmount);
    m_pages = NewSocketPages();
    for (Tables& tables : m_tables) {
        tables.bitMask = NewBuffer(m_usBitMaskSize);
        tables.list = NewBuffer(m_usBBTSize);
    }

    SelectBlocks(m_usRBAStartNo, m_dev_blocks - kTableBlocks, false);
    SelectBlocks(m_dev_blocks - kTableBlocks, m_dev_blocks, true);
    CommitSelection();
}

void BBMgr_MTK_WSP::CheckSettings() const
{
    CheckImageFits();
    if (u64{m_usBBTSize} + kTableBlocks >= m_dev_blocks)
        Fail(Error::BadSetting, "UBA start block is in RBA area.");
    if (m_usBitMaskSize > m_mainarea_sz_bytes)
        Fail(Error::BadSetting, "Bit mask table exceeds the data area of a page");
    if (HasEcc() && (m_mainarea_sz_bytes < kCodedBytes || m_spare_sz_bytes < kCodedSpareBytes))
        Fail(Error::BadSetting, "Pages of over 512 words need at least 2048 data and 64 spare bytes");
}

int BBMgr_MTK_WSP::BadBlocksReadNotify()
{
    const int stop = BadBlockMgr::BadBlocksReadNotify();
    return stop ? stop : CalculateReplacementBlks();
}

int BBMgr_MTK_WSP::CalculateReplacementBlks()
{
    int stop = 0;
    for (int dut : kDuts) {
        Allocate(dut);
        if (TablesFit(dut))
            BuildTables(dut);
        else
            stop |= Reject(dut, "Bad block Table overflow : %d bad blocks on DUT%d \n", BadBlocks(dut).size(), dut + 1);
    }
    return stop;
}

void BBMgr_MTK_WSP::Allocate(int dut)
{
    const BadBlockList& bad = BadBlocks(dut);
    Tables& tables = m_tables[dut];
    for (u32 index = 0; index < kTableBlocks; ++index)
        tables.blocks[index] = bad.GoodDown(m_dev_blocks - 1, index).value_or(0);

    tables.cursor = m_usRBAStartNo;
    m_replacements[dut].clear();
    for (u32 block : bad.Between(0, m_usRBAStartNo - 1)) {
        const u32 replacement = bad.GoodUp(tables.cursor);
        m_replacements[dut].push_back({block, replacement});
        tables.cursor = replacement + 1;
    }
}

bool BBMgr_MTK_WSP::TablesFit(int dut) const
{
    const auto& replaced = m_replacements[dut];
    return m_tables[dut].cursor <= m_tables[dut].blocks.back() && replaced.size() <= m_usBBTSize / kListEntryBytes &&
           (replaced.empty() || replaced.back().bad / 8 < m_usBitMaskSize);
}

void BBMgr_MTK_WSP::BuildTables(int dut) const
{
    const Tables& tables = m_tables[dut];
    tables.bitMask.Fill(kErased);
    tables.list.Fill(kErased);
    PageWriter list(tables.list);
    for (const Replacement& entry : m_replacements[dut]) {
        tables.bitMask[entry.bad / 8] &= static_cast<u8>(~(1 << entry.bad % 8));
        list.Le16(entry.bad);
    }
}

void BBMgr_MTK_WSP::BlockNumTranslate(u32 logical, u32* physical)
{
    CheckRange(logical);
    if (logical < m_dataBlocks)
        return TranslateReplaced(logical, physical);
    for (int dut : kDuts)
        physical[dut] = IsTableBlock(logical) ? m_tables[dut].blocks[m_dev_blocks - 1 - logical] : logical;
}

void BBMgr_MTK_WSP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    CheckRange(block, page);
    if (!IsTableBlock(block))
        return ServeAll(mode, data, block < m_dataBlocks ? ImagePage(block, page, image) : nullptr);

    u8* imagePage = ImagePage(block, page, image);
    if (page == kBitMaskPage)
        dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", block, page);
    else if (page >= kFirstListPage && page - kFirstListPage < DivideRoundingUp(m_usBBTSize, ListBytesPerPage()))
        dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", block, page);
    else if (page != kCursorPage)
        return ServeAll(mode, data, imagePage);

    for (int dut : kDuts) {
        // The target sees a 16-bit word low byte first, and the tables and the code are made for its view.
        const Bytes buffer = m_pages.CopyOf(dut, imagePage);
        BBMgr_SwapEndian(buffer.data());
        LayTableOver(buffer, page, m_tables[dut]);
        if (HasEcc())
            UpdateECCLargeBlk(buffer, buffer.subspan(m_mainarea_sz_bytes));
        BBMgr_SwapEndian(buffer.data());
    }
    m_pages.Serve(mode, data);
}

void BBMgr_MTK_WSP::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& image)
{
    CheckRange(block, page);
    // Under their own numbers they would give the replacements, which hold other image blocks.
    if (block >= m_dataBlocks && !IsTableBlock(block))
        data = nullptr;
    else
        BadBlockMgr::PageDataGetRead(block, page, data, image);
}

void BBMgr_MTK_WSP::LayTableOver(Bytes buffer, u32 page, const Tables& tables) const
{
    if (page == kCursorPage) {
        PageWriter(buffer).At(kCursorOffset).Le16(tables.cursor);
    } else if (page == kBitMaskPage) {
        PageWriter(buffer).Bytes(tables.bitMask);
    } else {
        const u32 from = (page - kFirstListPage) * ListBytesPerPage();
        PageWriter(buffer).Bytes(Slice(Bytes(tables.list), from, std::min(ListBytesPerPage(), m_usBBTSize - from)));
    }
}

} // namespace

BB_SCHEME(BBMgr_MTK_WSP, 0x94, "WSP NAND Training");
