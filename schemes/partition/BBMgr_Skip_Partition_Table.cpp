#include "schemes/partition/PartitionScheme.h"
#include "schemes/partition/TableSectorEcc.h"

#include <algorithm>
#include <string>

namespace {

constexpr u32 kPair = 2;

// The table is a row of records, each an even page and the odd page behind it, through the first four pairs of the
// table partition. Both blocks of a pair carry the same records.
constexpr u32 kTablePairs = 4;
constexpr u32 kRecords = 236;
constexpr u32 kDataPairsPerRecord = 8;

// Every record lists the pairs of blocks 64 to 111, wherever the table partition starts.
constexpr u32 kFirstSystemBlock = 64;
constexpr u32 kSystemPairs = 24;

// The even page
constexpr u32 kSystemPairsAt = 12;
constexpr u32 kDataPairsAt = 1208;
constexpr u32 kOwnPairAt = 1804;
constexpr u32 kFreeListAt = 2256; ///< in the last record only: a count, then the pairs
constexpr u32 kBlockCountsAt = 3284;
constexpr u32 kMostFreePairs = 256;
constexpr u32 kPatchedSectors[] = {0, 2, 3, 6};
// The odd page
constexpr u32 kDataPairsCopyAt = 16;

constexpr u32 kLeastMainBytes = 4096;
constexpr u32 kSectorSpareBytes = 16;
constexpr u32 kCoveredSpareBytes = 3;

/// A table entry: 16 bits in a field of 32.
void UpdateInfo(PageWriter& page, u32 value)
{
    page.Le16(value).Le16(0);
}

} // namespace

/// For a device that is used in pairs of blocks: a reserved area without data, the table partition, and a free area
/// into which the data slides. The image's table pages are patched to tell where each socket's pairs have gone.
class BBMgr_Skip_Partition_Table : public PartitionScheme {
public:
    using PartitionScheme::PartitionScheme;
    void Initialize() override;
    u32 NumBlocksProgGet() override { return std::min(m_img_blocks, FreeAreaStart()); }
    /// Outside a program job, first names each socket's table blocks that the scan found bad, when the mark lies on
    /// the table's parity.
    int BadBlocksReadNotify() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    ~BBMgr_Skip_Partition_Table() override { dbgprintf("BBMgr_Skip_Partition_Table: dtor\n"); }

private:
    static constexpr u32 kTablePartition = 1;

    u32 FreeAreaStart() const { return m_dev_blocks - m_dwFreeBlkNum; }
    u32 Physical(int dut, u64 logical) const;
    void CheckSettings() const;

    void MapBlocks() override;
    void MapSocket(int dut);
    /// Maps a logical pair to the next good one, and returns that pair's first block.
    u32 MapPair(int dut, u32 logical, GoodBlockWalk& good) const;
    bool CheckDataFits(int dut) const;
    u32 LostBlocks(int dut) const;
    bool MarkLiesOnParity() const;
    void NameTableBlocksFoundBad() const;

    /// The record that a page belongs to, if any.
    std::optional<u32> RecordOf(u32 block, u32 page) const;
    void PatchEvenPage(int dut, Bytes page, u32 block, u32 record) const;
    void PatchOddPage(int dut, Bytes page, u32 record) const;
    void ListPairs(int dut, PageWriter& page, u64 firstLogical, u32 pairs) const;
    void ListDataPairs(int dut, PageWriter& page, u32 record) const;
    void RenewParity(Bytes page, u32 sector) const;

    u32 m_tableStart = 0;
    u32 m_tableLength = 0;
    u32 m_dwDataStartBlk = 0;
    u32 m_dwFreeBlkNum = 0;
    PerDut<u32> m_dwLostBlkCnt = {};
    PerDut<u32> m_dwFreePairCnt = {};
    SocketPages m_PageBuf;
};

void BBMgr_Skip_Partition_Table::Initialize()
{
    m_PageBuf = NewSocketPages();
    m_tableStart = Optional("SPWT:Table Partition Start Block", 64);
    m_tableLength = Optional("SPWT:Table Partition Block Number", 3776);
    m_dwDataStartBlk = Optional("SPWT:Data Partition Start Block", 112);
    m_dwFreeBlkNum = Optional("SPWT:Free Block Numer", 208);

    const auto list = [this](u32 index, u32 start, u32 length) {
        Log("Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start block = 0x%X\n", index,
            start, length, m_dwFreeBlkNum, m_dwDataStartBlk);
    };
    list(0, 0, 0);
    list(kTablePartition, m_tableStart, m_tableLength);
    CheckSettings();

    SelectBlocks(0, m_tableStart, false);
    CommitSelection();
    PartitionScheme::Initialize();
}

void BBMgr_Skip_Partition_Table::CheckSettings() const
{
    if (m_mainarea_sz_bytes < kLeastMainBytes ||
        m_spare_sz_bytes < m_mainarea_sz_bytes / kSectorBytes * kSectorSpareBytes)
        Fail(Error::BadSetting, "The table needs pages of at least 4096 bytes with 16 spare bytes per sector.");
    if (u64{m_tableStart} + m_dwFreeBlkNum > m_dev_blocks)
        Fail(Error::BadSetting, "Table partition start and free blocks exceed device size.");
}

u32 BBMgr_Skip_Partition_Table::Physical(int dut, u64 logical) const
{
    return logical < m_dev_blocks ? m_BlockMap.Get(dut, static_cast<u32>(logical)) : kUnmapped;
}

void BBMgr_Skip_Partition_Table::MapBlocks()
{
    m_BlockMap.Clear();
    for (int dut : kDuts) {
        MapSocket(dut);
        m_dwLostBlkCnt[dut] = LostBlocks(dut);
    }
}

void BBMgr_Skip_Partition_Table::MapSocket(int dut)
{
    GoodBlockWalk reserved(BadBlocks(dut), 0);
    for (u32 block = 0; block < m_tableStart; block += kPair)
        MapPair(dut, block, reserved);

    GoodBlockWalk good(BadBlocks(dut), m_tableStart);
    u32 block = m_tableStart;
    for (; block < FreeAreaStart(); block += kPair)
        MapPair(dut, block, good);

    m_dwFreePairCnt[dut] = 0;
    if (!CheckDataFits(dut))
        return;
    for (; block < m_dev_blocks && MapPair(dut, block, good) < m_dev_blocks; block += kPair)
        ++m_dwFreePairCnt[dut];
}

u32 BBMgr_Skip_Partition_Table::MapPair(int dut, u32 logical, GoodBlockWalk& good) const
{
    const u32 physical = good.Take(kPair);
    m_BlockMap.Set(dut, logical, physical);
    m_BlockMap.Set(dut, logical + 1, physical + 1);
    return physical;
}

bool BBMgr_Skip_Partition_Table::CheckDataFits(int dut) const
{
    if (m_tableLength == 0)
        return true;
    const u32 last = Physical(dut, u64{m_tableStart} + m_tableLength - 1);
    if (last < m_dev_blocks)
        return true;
    dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", m_dev_blocks, m_dev_blocks, last);
    dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", m_tableStart + m_tableLength);
    RejectForRoom(dut, kTablePartition);
    return false;
}

u32 BBMgr_Skip_Partition_Table::LostBlocks(int dut) const
{
    u32 lost = 0;
    u32 previousPair = kUnmapped;
    for (u32 block : BadBlocks(dut).Between(m_tableStart, m_dev_blocks)) {
        if (block / kPair != previousPair)
            lost += kPair;
        previousPair = block / kPair;
    }
    return lost;
}

int BBMgr_Skip_Partition_Table::BadBlocksReadNotify()
{
    if (m_prog_api_p->JobTypeGet() != FlashProgAPI::kProgramJob && MarkLiesOnParity())
        NameTableBlocksFoundBad();
    return PartitionScheme::BadBlocksReadNotify();
}

bool BBMgr_Skip_Partition_Table::MarkLiesOnParity() const
{
    // The mark word that the scan reads, when the user has moved it; the parity of every table page covers spare bytes
    // 3 to 15 of the patched sectors, those of an even page, which include the one of an odd page.
    const std::optional<u32> position = Optional("BB: mark position");
    if (!position || *position >= m_spare_size)
        return false;
    for (u32 byte = *position * m_dev_word_size; byte < (*position + 1) * m_dev_word_size; ++byte) {
        const u32 sector = byte / kSectorSpareBytes;
        if (byte % kSectorSpareBytes >= kCoveredSpareBytes && std::ranges::count(kPatchedSectors, sector) > 0)
            return true;
    }
    return false;
}

void BBMgr_Skip_Partition_Table::NameTableBlocksFoundBad() const
{
    // On a device that this scheme has written, the scan takes that parity for marks, and a read places the image
    // around the table blocks: its copy then holds other blocks' data.
    bool named = false;
    for (int dut : kDuts) {
        const std::span<const u32> table = BadBlocks(dut).Between(m_tableStart, m_tableStart + kTablePairs * kPair - 1);
        if (!IsActive(dut) || table.empty())
            continue;
        std::string text = Format("Skt%d table blocks read as bad (parity on the mark):", SocketOf(dut));
        for (u32 block : table)
            text += Format(" %u,", block);
        MgrLogMsg(text.c_str(), static_cast<int>(text.size() + 1));
        named = true;
    }
    if (named)
        Log("A read of a written device needs \"BB: mark position\" off the table's parity\n");
}

std::optional<u32> BBMgr_Skip_Partition_Table::RecordOf(u32 block, u32 page) const
{
    if (block < m_tableStart || block - m_tableStart >= kTablePairs * kPair)
        return std::nullopt;
    const u32 pair = (block - m_tableStart) / kPair;
    const u32 record = pair * m_pages_per_blk / 2 + page / 2;
    // The first three pairs are patched throughout, however many pages they have.
    if (pair == kTablePairs - 1 && record >= kRecords)
        return std::nullopt;
    return record;
}

void BBMgr_Skip_Partition_Table::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    u8* source = ImagePage(block, page, image);
    const std::optional<u32> record = RecordOf(block, page);
    if (!record) {
        ServeAll(mode, data, source);
        return;
    }
    for (int dut : kDuts) {
        const Bytes copy = m_PageBuf.CopyOf(dut, source);
        if (page % 2 == 0)
            PatchEvenPage(dut, copy, block, *record);
        else
            PatchOddPage(dut, copy, *record);
    }
    m_PageBuf.Serve(mode, data);
}

void BBMgr_Skip_Partition_Table::PatchEvenPage(int dut, Bytes page, u32 block, u32 record) const
{
    PageWriter fields(page);
    ListPairs(dut, fields.At(kSystemPairsAt), kFirstSystemBlock, kSystemPairs);
    ListDataPairs(dut, fields.At(kDataPairsAt), record);
    UpdateInfo(fields.At(kOwnPairAt), Physical(dut, block - block % kPair));
    UpdateInfo(fields.At(kBlockCountsAt), m_dev_blocks - m_tableStart - m_dwLostBlkCnt[dut]);
    UpdateInfo(fields, m_dwLostBlkCnt[dut]);

    const bool inLastPair = (block - m_tableStart) / kPair == kTablePairs - 1;
    if (!inLastPair || record != kRecords - 1) {
        for (u32 sector : kPatchedSectors)
            RenewParity(page, sector);
        return;
    }
    const u32 freePairs = std::min(m_dwFreePairCnt[dut], kMostFreePairs);
    UpdateInfo(fields.At(kFreeListAt), freePairs);
    ListPairs(dut, fields, FreeAreaStart(), freePairs);
    for (u32 sector = 0; sector < m_mainarea_sz_bytes / kSectorBytes; ++sector)
        RenewParity(page, sector);
}

void BBMgr_Skip_Partition_Table::PatchOddPage(int dut, Bytes page, u32 record) const
{
    PageWriter fields(page);
    ListDataPairs(dut, fields.At(kDataPairsCopyAt), record);
    RenewParity(page, 0);
}

void BBMgr_Skip_Partition_Table::ListPairs(int dut, PageWriter& page, u64 firstLogical, u32 pairs) const
{
    for (u32 pair = 0; pair < pairs; ++pair)
        UpdateInfo(page, Physical(dut, firstLogical + u64{pair} * kPair));
}

void BBMgr_Skip_Partition_Table::ListDataPairs(int dut, PageWriter& page, u32 record) const
{
    ListPairs(dut, page, m_dwDataStartBlk + u64{record} * kDataPairsPerRecord * kPair, kDataPairsPerRecord);
}

void BBMgr_Skip_Partition_Table::RenewParity(Bytes page, u32 sector) const
{
    const u32 spareAt = m_mainarea_sz_bytes + sector * kSectorSpareBytes;
    PageWriter fields(page);
    std::array<u8, kSectorBytes + kCoveredSpareBytes> message;
    PageWriter(message).Bytes(fields.Sector(sector)).Bytes(Slice(page, spareAt, kCoveredSpareBytes));
    fields.At(spareAt + kCoveredSpareBytes).Bytes(Ecc_13B_BCH(message));
}

BB_SCHEME(BBMgr_Skip_Partition_Table, 0xB7, "Skip in Partitions with Table");
