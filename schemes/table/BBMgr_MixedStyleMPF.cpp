#include "bbm/SchemeRecord.h"
#include "schemes/table/StyledPartition.h"
#include "schemes/table/TableFormat.h"

#include <climits>
#include <functional>

namespace {

constexpr u32 kPartitions = 16;
constexpr u32 kNoPartition = kPartitions;

// A table page is four 528-byte sectors. The bytes of their spare slices that are not named here are the image's.
constexpr u32 kBlocksPerTablePage = kLargePageSectors * kBlocksPerSector;
constexpr u32 kSignatureAt = kSectorBytes + 2;             ///< in the first sector only
constexpr u32 kVersionAt = kRawSectorBytes + kSectorBytes; ///< in the second sector's slice
constexpr u32 kParityAt = kSectorBytes + 6;                ///< in every sector

/// Sixteen partitions, each with its own style. The first pages of every block of a table partition are a two-bit
/// table, which is read back from a programmed device.
class BBMgr_MixedStyleMPF : public BadBlockMgr {
public:
    explicit BBMgr_MixedStyleMPF(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params)
    {
        dbgprintf("BBMgr_MixedStyleMPF: construct\n");
    }
    ~BBMgr_MixedStyleMPF() override { dbgprintf("BBMgr_MixedStyleMPF: dtor\n"); }

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return std::min(m_dev_blocks, m_img_blocks); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override;
    int BBMDisturbBlankCheck() override { return FirstUsed(&StyledPartition::StaysInPlace) != kNoPartition; }

    int BB_QueryStyle() override { return TablePartition() ? BBMARK_TABLE : BBMARK_DEFAULT; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return m_BBTablepages; }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    int BB_GetBadBlockInfo(u8* badBlockInfo) override;

private:
    bool IsPartitionUsed(u32 index) const { return m_partitions[index].IsUsed(); }
    /// The index of the first used partition that passes the test, or kNoPartition.
    u32 FirstUsed(auto test) const
    {
        u32 index = 0;
        while (index < kPartitions && !(IsPartitionUsed(index) && std::invoke(test, m_partitions[index])))
            ++index;
        return index;
    }
    u32 FindPartition(u32 block) const;
    const StyledPartition* TablePartition() const;

    void ReadPartitions();
    void LogPartitions() const;
    void SelectPartitions();
    void MeasureTables();

    bool IsExchanged(u32 block) const;
    u32 Exchanged(u32 block) const { return block == 0 ? m_tableBlock : 0; }
    void Skip_Rev(u32 block, u32* physical, u32 end) const;
    Bytes BuildTablePage(int dut, const u8* imagePage, u32 page, std::string_view signature);
    /// Whether the page is whole. The sectors in front of a damaged one count all the same.
    bool TakeBadBlocks(int dut, ConstBytes bytes, u32 page);

    std::vector<StyledPartition> m_partitions;
    u32 m_tableBlock = kUnmapped; ///< the highest image block of a table partition
    u32 m_BBTablepagesPerBlock = 0;
    int m_BBTablepages = 0;
    SocketPages m_tablePages;
    HostBuffer m_swapPage;

    // What the latest scan has found
    HostBuffer m_BadBlockInfo_p;
    std::vector<u8> m_dutsWithPage; ///< for each page of the table, the DUTs in which some copy of it is whole
};

u32 BBMgr_MixedStyleMPF::FindPartition(u32 block) const
{
    return FirstUsed([block](const StyledPartition& partition) { return partition.HoldsImageBlock(block); });
}

const StyledPartition* BBMgr_MixedStyleMPF::TablePartition() const
{
    const u32 index = FirstUsed(&StyledPartition::IsTable);
    return index == kNoPartition ? nullptr : &m_partitions[index];
}

void BBMgr_MixedStyleMPF::Initialize()
{
    BadBlockMgr::Initialize();
    m_tablePages = NewSocketPages();
    m_swapPage = NewBuffer(m_page_bytes);
    ReadPartitions();
    LogPartitions();
    if (TablePartition())
        RequireGeometry(m_mainarea_sz_bytes == kLargeMainBytes && m_spare_sz_bytes >= kLargeSpareBytes);
    SelectPartitions();
    m_BadBlockInfo_p = HostBuffer(*m_prog_api_p, m_dev_blocks, 0, "assert failed: m_BadBlockInfo_p", Error::Assertion);
    if (Is16Bit())
        Log("Warning: Mixed style for 16bit device has not been implemented yet. Only support remapping function under "
            "16bit mode.\n");
    MeasureTables();
}

void BBMgr_MixedStyleMPF::ReadPartitions()
{
    m_partitions.clear();
    for (u32 number = 1; number <= kPartitions; ++number)
        m_partitions.push_back(StyledPartition::Read(*m_prog_api_p, number));

    for (const StyledPartition& packed : m_partitions) {
        if (!packed.IsUsed() || !packed.noPadding)
            continue;
        for (StyledPartition& other : m_partitions) {
            if (other.start > packed.start)
                other.imageStart -= packed.Room();
        }
    }
}

/// Error 553 at a partition that ends outside the device.
void BBMgr_MixedStyleMPF::LogPartitions() const
{
    for (u32 index = 0; index < kPartitions; ++index) {
        const StyledPartition& partition = m_partitions[index];
        if (!partition.IsUsed())
            continue;
        if (partition.end != Partition::kUnused && partition.end >= m_dev_blocks)
            Fail(Error::BadSetting, "Partition End Address exceeds device size.");
        Log("Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, (datafile start = #%d) %s"
            "style = 0x%X, maxBB = #%d [IN BLOCK]\n",
            index, partition.start, partition.end, partition.length, partition.imageStart,
            partition.noPadding ? "NO PADDING " : "", partition.style, partition.maxBB);
    }
    Log("style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; other, not supportted!\n");
}

void BBMgr_MixedStyleMPF::SelectPartitions()
{
    m_tableBlock = kUnmapped;
    for (u32 block = 0; block < NumBlocksProgGet(); ++block) {
        const u32 index = FindPartition(block);
        if (index == kNoPartition) {
            SelectBlock(block, false);
            CommitSelection();
        } else if (m_partitions[index].IsTable()) {
            m_tableBlock = block;
            dbgprintf("Found BBMAP block, setting program flag for block #%d\n", block);
            SelectBlock(block, true);
            CommitSelection();
        }
    }
}

void BBMgr_MixedStyleMPF::MeasureTables()
{
    m_BBTablepagesPerBlock = DivideRoundingUp(m_dev_blocks, m_mainarea_sz_bytes * TwoBitTable::kBlocksPerByte);
    const u64 copies = TablePartition() ? TablePartition()->length : 0;
    m_BBTablepages = static_cast<int>(std::min<u64>(copies * m_BBTablepagesPerBlock, INT_MAX));
    dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n", m_BBTablepagesPerBlock, m_BBTablepages);

    // Byte 1 of the last sector's slice. Nothing but this line uses it.
    const u32 markByte = m_page_bytes / kRawSectorBytes * kRawSectorBytes - (kSpareSliceBytes - 1);
    Log("BB Mark Location = #%d, m_bbmarkmask = 0x%X\n", (markByte - m_page_size) / m_dev_word_size, 0xFF00);
}

int BBMgr_MixedStyleMPF::BadBlocksReadNotify()
{
    if (const int stop = BadBlockMgr::BadBlocksReadNotify())
        return stop;
    for (int dut : kDuts) {
        std::array<u32, kNoPartition + 1> counts = {};
        for (u32 block : BadBlocks(dut))
            ++counts[FirstUsed([block](const Partition& partition) { return partition.Contains(block); })];
        for (u32 index = 0; index < kPartitions; ++index) {
            if (counts[index] <= m_partitions[index].maxBB)
                continue;
            Log("There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d BB allowed\n", counts[index],
                index, dut, m_partitions[index].maxBB);
            // A socket that has failed already is switched off, and is not reported again.
            if (IsActive(dut) && !m_prog_api_p->MisCompareReport(OP_BAD_BLOCK_DETECTION, DutBit(dut), 0, 1))
                return 1;
        }
    }
    return 0;
}

/// In a program and its verify the table block and block 0 change turns, so that the table is written first and
/// block 0 last. The host's selection goes by the turn, so it takes both.
bool BBMgr_MixedStyleMPF::IsExchanged(u32 block) const
{
    if ((block != 0 && block != m_tableBlock) || !IsSelected(0) || !IsSelected(m_tableBlock))
        return false;
    const u32 operation = *m_prog_api_p->CurrentOpGet();
    return operation == OP_PROGRAM || operation == FlashProgAPI::kVerifyAfterProgram;
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 logical, u32* physical)
{
    if (IsExchanged(logical))
        logical = Exchanged(logical);
    const u32 index = FindPartition(logical);
    if (index == kNoPartition)
        Fail(Error::OutOfRange);

    const StyledPartition& partition = m_partitions[index];
    const u32 block = partition.DeviceBlock(logical);
    if (partition.StaysInPlace())
        std::fill_n(physical, MAX_SOCKET_NUM, block);
    else if (partition.style == StyledPartition::kSkipUp)
        BlockNumTranslate_Skip(block, physical, partition.start);
    else if (partition.style == StyledPartition::kTableDown)
        Skip_Rev(block, physical, partition.end);
    else
        Fail(Error::OutOfRange);
}

void BBMgr_MixedStyleMPF::Skip_Rev(u32 block, u32* physical, u32 end) const
{
    for (int dut : kDuts) {
        physical[dut] = BadBlocks(dut).GoodDown(end, end - block).value_or(kUnmapped);
        if (physical[dut] >= m_dev_blocks && IsActive(dut))
            Fail(Error::OutOfRange);
    }
}

void BBMgr_MixedStyleMPF::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (IsExchanged(block)) {
        block = Exchanged(block);
        FetchImage(ImageOffset(block, page), m_swapPage);
        ServeAll(mode, data, m_swapPage.data());
    } else {
        BadBlockMgr::PageDataGet(block, page, mode, data, image);
    }
    const u32 index = FindPartition(block);
    if (index == kNoPartition)
        return;

    const StyledPartition& partition = m_partitions[index];
    const u32 deviceBlock = partition.DeviceBlock(block);
    // A device that fills its table pages exactly gets one more, without entries.
    const bool isTablePage = partition.IsTable() && page <= m_dev_blocks / kBlocksPerTablePage;
    const std::string_view signature = deviceBlock == m_dev_blocks - 1 ? kMainSignature : kMirrorSignature;
    for (int dut : kDuts) {
        const bool leftOut = partition.StaysInPlace() && BadBlocks(dut).IsBad(deviceBlock);
        if (leftOut || isTablePage) {
            mode = DATA_MODE_SET;
            data[dut] = leftOut ? nullptr : BuildTablePage(dut, data[dut], page, signature).data();
        }
    }
}

Bytes BBMgr_MixedStyleMPF::BuildTablePage(int dut, const u8* imagePage, u32 page, std::string_view signature)
{
    const Bytes bytes = m_tablePages.CopyOf(dut, imagePage);
    BBMgr_SwapEndian(bytes.data());
    PageWriter(bytes).At(kSignatureAt).Text(signature).At(kVersionAt).U8(kTableVersion);
    for (u32 index = 0; index < kLargePageSectors; ++index) {
        const Bytes sector = Slice(bytes, index * kRawSectorBytes, kRawSectorBytes);
        const auto entries = sector.first<kSectorBytes>();
        std::ranges::fill(entries, kErased);
        MarkBadBlocks(entries, BadBlocks(dut), page * kBlocksPerTablePage + index * kBlocksPerSector);
        PageWriter(sector).At(kParityAt).Bytes(ReedSolomonParity10(entries));
    }
    BBMgr_SwapEndian(bytes.data());
    return bytes;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark()
{
    m_BadBlockInfo_p.Fill(0);
    m_dutsWithPage.assign(m_BBTablepagesPerBlock, 0);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int index, int& block, int& page)
{
    const StyledPartition* tables = TablePartition();
    if (!tables || index >= m_BBTablepages)
        return 0;
    const u32 first = tables->StaysInPlace() ? tables->start : tables->end - tables->length + 1;
    block = static_cast<int>(first + index / m_BBTablepagesPerBlock);
    page = static_cast<int>(index % m_BBTablepagesPerBlock);
    dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", block, page);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int index, u16** data)
{
    if (index >= m_BBTablepages)
        return 0;
    const u32 page = index % m_BBTablepagesPerBlock;
    for (int dut : kDuts) {
        if (!IsActive(dut))
            continue;
        std::vector<u8> bytes = ReadBackPage(data[dut]);
        BBMgr_SwapEndian(bytes.data());
        if (TakeBadBlocks(dut, bytes, page))
            m_dutsWithPage[page] |= DutBit(dut);
    }
    return 1;
}

bool BBMgr_MixedStyleMPF::TakeBadBlocks(int dut, ConstBytes bytes, u32 page)
{
    const auto isSigned = [bytes](std::string_view text) { return PageReader(bytes).At(kSignatureAt).Matches(text); };
    if (!isSigned(kMainSignature) && !isSigned(kMirrorSignature)) {
        dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
        return false;
    }
    const u32 behind = std::min((page + 1) * kBlocksPerTablePage, m_dev_blocks);
    PageReader sectors(bytes);
    for (u32 first = page * kBlocksPerTablePage; first < behind; first += kBlocksPerSector) {
        const ConstBytes sector = sectors.Bytes(kRawSectorBytes);
        const auto entries = sector.first<kSectorBytes>();
        if (!std::ranges::equal(ReedSolomonParity10(entries), sector.subspan(kParityAt))) {
            dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
            return false;
        }
        for (u32 block = first; block < std::min(first + kBlocksPerSector, behind); ++block) {
            if (TwoBitTable::Entry(entries, block - first) != 0b11)
                m_BadBlockInfo_p[block] |= DutBit(dut);
        }
    }
    return true;
}

int BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* badBlockInfo)
{
    const u8 active = ActiveDUTMaskGet();
    if (!badBlockInfo || std::ranges::any_of(m_dutsWithPage, [active](u8 duts) { return (duts & active) != active; }))
        return 0;
    std::ranges::copy(m_BadBlockInfo_p, badBlockInfo);
    return 1;
}

} // namespace

BB_SCHEME(BBMgr_MixedStyleMPF, 0x9C, "Mixed style Multiple Partition");
