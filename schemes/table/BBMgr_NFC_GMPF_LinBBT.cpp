#include "schemes/table/TablePartitionScheme.h"

namespace {

/// In a large page's spare area: byte 5 of the last 528-byte sector's slice.
constexpr u32 kLastSliceMark = 53;

/// Generic partitions. Page 0 of every block from the last partition on is a two-bit table of one 528-byte sector.
class BBMgr_NFC_GMPF_LinBBT : public TablePartitionScheme {
public:
    explicit BBMgr_NFC_GMPF_LinBBT(const BB_SCHEME_PARAMS& params);

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override { BlockNumTranslate(logical, physical, 0); }
    void BlockNumTranslate(u32 logical, u32* physical, u32 start) override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int FillBadBlocksWithZeros() override { return 1; }

private:
    void MapBlocks() override;
    void BuildTablePage(int dut) const;
    bool WritesTable() const;

    u32 m_tableStart = 0; ///< the first logical block that carries the table
    SocketPages m_tablePages;
};

BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(const BB_SCHEME_PARAMS& params) : TablePartitionScheme(params)
{
    m_noMemoryText = "No Enough memory allocated\n";
    m_SpecialBBMark = Marks().Fixed({0, kLastSliceMark}, {0, MarkBuilder::kSmallPageMark});
}

void BBMgr_NFC_GMPF_LinBBT::Initialize()
{
    TablePartitionScheme::Initialize();
    m_tableStart = m_dev_blocks;
    for (u32 number = 1; number <= kMaxPartitions; ++number) {
        const Partition& partition = m_partitions.emplace_back(ReadPartition(number));
        CheckEndLeniently(partition);
        if (partition.IsUsed())
            m_tableStart = partition.start;
    }
    SelectExactlyData();
    if (m_tableStart == m_partitions.front().start)
        m_tableStart = m_dev_blocks;
    m_tablePages = NewSocketPages(1, m_noMemoryText);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32* physical, u32)
{
    m_BlockMap.Translate(logical, physical);
    for (int dut : kDuts) {
        if (physical[dut] >= m_dev_blocks && IsActive(dut))
            Fail(Error::OutOfRange);
    }
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Fail(Error::OutOfRange);
    TablePartitionScheme::PageDataGet(block, page, mode, data, image);
    if (block >= m_tableStart && page == 0) {
        dbgprintf("\n Location of BBT is Block# %d; page %d\n", block, page);
        m_tablePages.Serve(mode, data);
    }
}

void BBMgr_NFC_GMPF_LinBBT::MapBlocks()
{
    for (int dut : kDuts)
        BuildTablePage(dut);
    if (WritesTable())
        RejectBeyondTable(kBlocksPerSector);
    TablePartitionScheme::MapBlocks();
}

bool BBMgr_NFC_GMPF_LinBBT::WritesTable() const
{
    return std::ranges::any_of(m_partitions, [this](const Partition& partition) {
        return partition.HoldsData(std::max(partition.start, m_tableStart));
    });
}

void BBMgr_NFC_GMPF_LinBBT::BuildTablePage(int dut) const
{
    const Bytes sector = Slice(m_tablePages.Erased(dut), 0, kRawSectorBytes);
    WriteSignature(sector, kSectorBytes, kMainTable);
    // Only the signature is in word order: the table's bits are not.
    if (Is16Bit())
        SwapPairs(sector);
    else if (m_dev_word_size != 1)
        dbgprintf("Not Supportted !!! \n");
    MarkBadBlocks(sector.first(kSectorBytes), BadBlocks(dut));

    const NfcParity parity = NfcParityOf(sector.first<kNfcMessageBytes>());
    PageWriter(sector).At(kNfcMessageBytes).Bytes(parity);
    dbgprintf("\n ECC for Socket# %d: ", SocketOf(dut));
    for (u8 byte : parity)
        dbgprintf("%02X ", byte);
    dbgprintf("\n");
}

} // namespace

BB_SCHEME(BBMgr_NFC_GMPF_LinBBT, 0xA0, "Multi-Partition w NFC an BBT");
