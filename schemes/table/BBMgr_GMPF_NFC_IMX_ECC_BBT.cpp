#include "ecc/Hamming.h"
#include "schemes/table/NfcTableScheme.h"

namespace {

// Behind the table's bits stand the signature and version, a 0xFF, and the Hamming codes of the page's first sector
// and of the signature's first three bytes.
constexpr u32 kSignatureBytes = 6;
constexpr u32 kSectorCodeBytes = 3;
constexpr u32 kTrailerBytes = kSignatureBytes + kSectorCodeBytes + 2;

/// Writes one table, over the page that the image marks for it: page 0 of its last block.
class BBMgr_GMPF_NFC_IMX_ECC_BBT : public NfcTableScheme {
public:
    using NfcTableScheme::NfcTableScheme;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    void CheckPartition(const Partition& partition) const override;
    void SelectTableArea(const Partition& area) const override { SelectBlocks(area.start, area.DataEnd(), true); }
    void MapBlocks() override;
    void LogPreProgram(u32 block) const override { Log("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ", block); }
    void LogSearch(int index) const override;
    std::optional<std::vector<u8>> TableIn(const FoundPage& page) const override;
    void OwnBlockMarked(const FoundPage& page) const override;

    /// A byte for every four words of the main area, whatever a word's width.
    u32 TableBytes() const { return m_page_size / 4; }
    void BuildTablePage(Bytes page, const BadBlockList& bad) const;
};

void BBMgr_GMPF_NFC_IMX_ECC_BBT::Initialize()
{
    Log("BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s", __DATE__, __TIME__);
    NfcTableScheme::Initialize();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::CheckPartition(const Partition& partition) const
{
    CheckOrder(partition);
    if (partition.IsUsed())
        CheckNoOverlap(partition);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::MapBlocks()
{
    NfcTableScheme::MapBlocks();
    if (PartitionsSelect(kMainTable))
        RejectBeyondTable(TableBytes() * TwoBitTable::kBlocksPerByte);
    if (alg_debug != 0)
        PrintLayout();
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    NfcTableScheme::PageDataGet(block, page, mode, data, image);
    if (block < m_dev_blocks - kMainTable || page != 0)
        return;
    if (!HasMainSignature({data[0], m_page_bytes}, 0)) {
        Log("BB-TABLE not found in image.bin - %d", page);
        Fail(Error::Configuration, "Bbt0 Signature not found in image.bin");
    }
    for (int dut : kDuts)
        BuildTablePage(m_tablePages.CopyOf(dut, data[dut]), BadBlocks(dut));
    m_tablePages.Serve(mode, data);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::BuildTablePage(Bytes page, const BadBlockList& bad) const
{
    PageWriter fields(page);
    fields.Fill(kErased, TableBytes() + kSignatureBytes);
    WriteSignature(page, TableBytes(), kMainTable);
    MarkBadBlocks(page.first(TableBytes()), bad);
    if (Is16Bit())
        SwapPairs(page);

    // On pages of fewer than 2048 words the codes land inside the sector that the first of them covers.
    const u32 sectorCode = ecc::make_ecc_512byte(fields.Sector(0));
    const u16 signatureCode = ecc::make_ecc_3byte(page.subspan(TableBytes()));
    fields.Le(sectorCode, kSectorCodeBytes).Le16(signatureCode);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::LogSearch(int index) const
{
    if (index == 0)
        Log("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", index, m_page_size);
}

std::optional<std::vector<u8>> BBMgr_GMPF_NFC_IMX_ECC_BBT::TableIn(const FoundPage& page) const
{
    if (!HasMainSignature(page.bytes, TableBytes()))
        return std::nullopt;
    if (alg_debug > 1)
        LogSignatureFound(page);

    // The codes were stored behind the swap: undoing it moves their odd last byte one place up.
    std::vector<u8> table(page.bytes.begin(), page.bytes.begin() + m_mainarea_sz_bytes);
    PageWriter(table).At(TableBytes()).Fill(kErased, kTrailerBytes + Is16Bit());
    return table;
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::OwnBlockMarked(const FoundPage& page) const
{
    if (alg_debug != 0)
        EnableTableBlock(page, alg_debug > 1);
}

} // namespace

BB_SCHEME(BBMgr_GMPF_NFC_IMX_ECC_BBT, 0xAD, "Generic MPF NFC_IMX_ECC & BBT");
