#include "schemes/partition/BBMgr_GenericMPF.h"
#include "schemes/table/TableFormat.h"

namespace {

/// The loader looks for its tables in this many blocks at the top of the device.
constexpr u32 kTableAreaBlocks = 4;

/// A block is bad when all of these bytes of its page 0 are marked: bytes 0 and 5 of the first spare slice, and the
/// first byte of the plain spare area.
constexpr u32 kMarkBytes[] = {512, 517, 2048};

/// Generic partitions, and a two-bit table in page 0 of the last block with its mirror in the block before.
class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
public:
    explicit BBMgr_MPF_Uboot(const BB_SCHEME_PARAMS& params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override;

    /// The mark bytes are words of an 8-bit bus.
    int BB_QueryStyle() override { return Is16Bit() ? BBMARK_DEFAULT : BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override;
    int BB_MarkGetNumPages(int) override { return 1; }
    int BB_MarkQueryPage(int index, int block, int& page, u16* expected, u16* mask) override;
    u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
    int BB_GetBadBlockInfo(u8* badBlockInfo) override;

private:
    bool IsTableBlock(u32 block) const { return block < m_dev_blocks && m_dev_blocks - block <= kMirrorTable; }

    void GetBlankPage(DATA_MODE_E& mode, u8** data) const { ServeAll(mode, data, m_blankPage.data()); }
    /// Serves each socket's table in the plain layout: main area, then spare area.
    void GetBBTable(TableKind kind, DATA_MODE_E& mode, u8** data) const;
    static void GenerateBBTable(TableKind kind, Bytes page, const BadBlockList& bad);

    /// Adds each sector's parity to a plain page, and turns it into 528-byte sectors.
    static void InsertECCInPage(Bytes page);
    static void PopulateSubPageBuffer(u32 sector, ConstBytes page, Bytes message);
    static void CopyECCToPageBuffer(u32 sector, Bytes page, ConstBytes slice);
    static void RearrangePageBuffer(Bytes page);

    HostBuffer m_blankPage;
    SocketPages m_tablePages;
    HostBuffer m_blockMarks; ///< a DUT mask for each block
};

constexpr u32 SliceOffset(u32 sector)
{
    return kLargeMainBytes + sector * kSpareSliceBytes;
}

BBMgr_MPF_Uboot::BBMgr_MPF_Uboot(const BB_SCHEME_PARAMS& params) : BBMgr_GenericMPF(params)
{
    constexpr const char* kNoMemory = "Not Enough Available memory.";
    m_blankPage = HostBuffer(*m_prog_api_p, m_page_bytes, kErased, kNoMemory);
    m_tablePages = NewSocketPages(1, kNoMemory);
    m_blockMarks = HostBuffer(*m_prog_api_p, m_dev_blocks, 0, kNoMemory);
}

void BBMgr_MPF_Uboot::Initialize()
{
    BBMgr_GenericMPF::Initialize();
    if (m_dev_blocks / TwoBitTable::kBlocksPerByte > m_mainarea_sz_bytes)
        Fail(Error::BadSetting, "Bad block manager does not support creating tables larger than 1 page.");
    RequireGeometry(m_mainarea_sz_bytes == kLargeMainBytes && m_spare_sz_bytes == kLargeSpareBytes);
    for (TableKind kind : {kMirrorTable, kMainTable}) {
        SelectBlock(m_dev_blocks - kind, true);
        CommitSelection();
    }
}

void BBMgr_MPF_Uboot::BlockNumTranslate(u32 logical, u32* physical)
{
    if (IsTableBlock(logical))
        std::fill_n(physical, MAX_SOCKET_NUM, logical);
    else
        BBMgr_GenericMPF::BlockNumTranslate(logical, physical);
}

void BBMgr_MPF_Uboot::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (!IsTableBlock(block))
        return BBMgr_GenericMPF::PageDataGet(block, page, mode, data, image);
    if (page != 0)
        return GetBlankPage(mode, data);
    GetBBTable(TableKind{m_dev_blocks - block}, mode, data);
    for (int dut : kDuts)
        InsertECCInPage(m_tablePages.Page(dut));
}

int BBMgr_MPF_Uboot::BadBlocksReadNotify()
{
    const int stop = BBMgr_GenericMPF::BadBlocksReadNotify();
    const u32 tableArea = m_dev_blocks - std::min(kTableAreaBlocks, m_dev_blocks);
    for (int dut : kDuts) {
        if (const auto bad = BadBlocks(dut).Between(tableArea, m_dev_blocks); !bad.empty()) {
            Log("Device failed due to bad block in table area: skt:%d blkNum:%d", dut, bad.front());
            // A socket that has failed already is switched off, and is not reported again.
            if (IsActive(dut))
                m_prog_api_p->MisCompareReport(OP_BAD_BLOCK_DETECTION, DutBit(dut), 0, 0);
        }
    }
    return stop;
}

void BBMgr_MPF_Uboot::GetBBTable(TableKind kind, DATA_MODE_E& mode, u8** data) const
{
    for (int dut : kDuts)
        GenerateBBTable(kind, m_tablePages.Page(dut), BadBlocks(dut));
    m_tablePages.Serve(mode, data);
}

void BBMgr_MPF_Uboot::GenerateBBTable(TableKind kind, Bytes page, const BadBlockList& bad)
{
    std::ranges::fill(page, kErased);
    WriteSignature(page, SliceOffset(0), kind);
    MarkBadBlocks(Slice(page, 0, kLargeMainBytes), bad);
}

void BBMgr_MPF_Uboot::InsertECCInPage(Bytes page)
{
    for (u32 sector = 0; sector < kLargePageSectors; ++sector) {
        std::array<u8, kNfcMessageBytes> message;
        std::array<u8, kSpareSliceBytes> slice;
        PopulateSubPageBuffer(sector, page, message);
        calc_ecc(message, slice);
        CopyECCToPageBuffer(sector, page, slice);
    }
    RearrangePageBuffer(page);
}

void BBMgr_MPF_Uboot::PopulateSubPageBuffer(u32 sector, ConstBytes page, Bytes message)
{
    PageWriter(message)
        .Bytes(Slice(page, sector * kSectorBytes, kSectorBytes))
        .Bytes(Slice(page, SliceOffset(sector), kNfcMessageBytes - kSectorBytes));
}

void BBMgr_MPF_Uboot::CopyECCToPageBuffer(u32 sector, Bytes page, ConstBytes slice)
{
    PageWriter(page).At(SliceOffset(sector + 1) - kNfcParityBytes).Bytes(slice.last(kNfcParityBytes));
}

void BBMgr_MPF_Uboot::RearrangePageBuffer(Bytes page)
{
    const std::vector<u8> plain(page.begin(), page.end());
    PageReader sectors(plain), slices(plain);
    slices.At(SliceOffset(0));
    PageWriter interleaved(page);
    for (u32 sector = 0; sector < kLargePageSectors; ++sector)
        interleaved.Bytes(sectors.Bytes(kSectorBytes)).Bytes(slices.Bytes(kSpareSliceBytes));
}

int BBMgr_MPF_Uboot::BB_InitialHandleBBMark()
{
    m_blockMarks.Fill(0);
    return 1;
}

int BBMgr_MPF_Uboot::BB_MarkQueryPage(int index, int, int& page, u16* expected, u16* mask)
{
    page = index;
    std::fill_n(expected, m_page_words, 0x00FF);
    std::fill_n(mask, m_page_words, 0x00FF);
    for (u32 byte : kMarkBytes)
        mask[byte] = 0;
    return 1;
}

u16 BBMgr_MPF_Uboot::BB_MarkAnalyzePageResult(int, int block, u16* result)
{
    u8 marked = 0xFF;
    for (u32 byte : kMarkBytes)
        marked &= result[byte];
    m_blockMarks[block] |= marked;
    return 0;
}

int BBMgr_MPF_Uboot::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    std::ranges::copy(m_blockMarks, badBlockInfo);
    return 1;
}

} // namespace

BB_SCHEME(BBMgr_MPF_Uboot, 0xB8, "Multiple Partition Uboot");
