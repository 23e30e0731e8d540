#include "schemes/table/NfcTableScheme.h"

#include <tuple>

namespace {

/// The parities of a first sector without bad blocks, with which the encoder is checked.
constexpr NfcParity kEmptyMainParity = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
constexpr NfcParity kEmptyMirrorParity = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

/// Writes a table into page 0 of the last block and its mirror into the block before, unless the image brings them.
/// The bits fill the first sector, and go on behind its spare slice up to the second sector's parity.
class BBMgr_GMPF_NFC_IMX35_BBT : public NfcTableScheme {
public:
    using NfcTableScheme::NfcTableScheme;

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    void CheckPartition(const Partition& partition) const override;
    void SelectTableArea(const Partition& area) const override;
    void MapBlocks() override;
    void LogPreProgram(u32 block) const override { Log("PreProgram (BB-table) Block # %d ", block); }
    void LogSearch(int index) const override;
    std::optional<std::vector<u8>> TableIn(const FoundPage& page) const override;
    void OwnBlockMarked(const FoundPage& page) const override;

    bool HasSecondSector() const { return m_page_bytes >= 2 * kRawSectorBytes; }
    /// The second sector's bytes of table bits. The swap takes the last of an odd number to where the parity goes.
    u32 SecondSectorBytes() const { return HasSecondSector() ? kNfcMessageBytes - Is16Bit() : 0; }
    u32 TableCapacity() const { return (kSectorBytes + SecondSectorBytes()) * TwoBitTable::kBlocksPerByte; }

    void RejectUnfitSockets() const;
    Bytes BuildTablePage(int dut, TableKind kind) const;
    void CheckEncoder(ConstBytes page, const NfcParity& expected) const;
    void AddBadBlocks(Bytes page, int dut, TableKind kind) const;
    NfcParity StoreParity(Bytes page, u32 sector) const;
    void LogParity(const char* format, const NfcParity& parity) const;
    /// The parity of the 519 bytes at `offset`.
    static void ComputeNFC_ECC_IMX35(ConstBytes page, NfcParity& parity, u32 offset);
};

void BBMgr_GMPF_NFC_IMX35_BBT::LogParity(const char* format, const NfcParity& parity) const
{
    std::apply([&](auto... bytes) { Log(format, bytes...); }, parity);
}

void BBMgr_GMPF_NFC_IMX35_BBT::Initialize()
{
    m_tablesInImage = Optional("BBT Enabled", 0) != 0;
    alg_debug = 1;
    ReadDebugLevel();
    Log("BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d", __DATE__, __TIME__, m_tablesInImage,
        alg_debug);
    NfcTableScheme::Initialize();
}

void BBMgr_GMPF_NFC_IMX35_BBT::CheckPartition(const Partition& partition) const
{
    if (partition.end == Partition::kUnused)
        return;
    CheckOrder(partition);
    if (partition.Size() < partition.length)
        Fail(Error::BadSetting, "Partition length exceeds partition size.");
    CheckNoOverlap(partition);
}

void BBMgr_GMPF_NFC_IMX35_BBT::SelectTableArea(const Partition& area) const
{
    const u64 behind = u64{area.end} + 1;
    SelectBlocks(behind - area.length, behind, true);
}

void BBMgr_GMPF_NFC_IMX35_BBT::MapBlocks()
{
    NfcTableScheme::MapBlocks();
    if (!m_tablesInImage)
        RejectUnfitSockets();
    PrintLayout();
}

void BBMgr_GMPF_NFC_IMX35_BBT::RejectUnfitSockets() const
{
    if (PartitionsSelect(kMainTable) || PartitionsSelect(kMirrorTable))
        RejectBeyondTable(TableCapacity());
    if (!PartitionsSelect(kMainTable) || !PartitionsSelect(kMirrorTable))
        return;
    // The mirror never moves, so the main table would come down on it.
    for (int dut : kDuts) {
        if (BadBlocks(dut).IsBad(m_dev_blocks - kMainTable))
            Reject(dut, "Last block is bad on Skt%d, no room for both BB-tables", SocketOf(dut));
    }
}

void BBMgr_GMPF_NFC_IMX35_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    NfcTableScheme::PageDataGet(block, page, mode, data, image);
    if (block < m_dev_blocks - kMirrorTable || page != 0)
        return;
    Log("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", block, page, m_page_bytes, m_tablesInImage);
    if (m_tablesInImage)
        return;

    mode = DATA_MODE_SET;
    for (int dut : kDuts) {
        if (IsActive(dut))
            data[dut] = BuildTablePage(dut, TableKind{m_dev_blocks - block}).data();
    }
    if (alg_debug != 0) {
        const ConstBytes signature = Slice(ConstBytes(data[0], m_page_bytes), kSectorBytes, 2);
        Log("Added BB-TABLE in image.bin %d %d %x %x", block, page, signature[0], signature[1]);
    }
}

Bytes BBMgr_GMPF_NFC_IMX35_BBT::BuildTablePage(int dut, TableKind kind) const
{
    const Bytes page = m_tablePages.Erased(dut);
    const NfcParity& emptyParity = kind == kMainTable ? kEmptyMainParity : kEmptyMirrorParity;
    WriteSignature(page, kSectorBytes, kind);
    PageWriter(page).At(kNfcMessageBytes).Bytes(emptyParity);
    CheckEncoder(page, emptyParity);

    AddBadBlocks(page, dut, kind);
    // This moves the first byte of the empty parity into the message, where it stays.
    if (Is16Bit())
        SwapPairs(page);

    const NfcParity first = StoreParity(page, 0);
    if (alg_debug >= 2)
        LogParity("ecc-tbl0Check %X %X %X %X %X %X %X %X %X", first);
    if (HasSecondSector()) {
        const NfcParity second = StoreParity(page, 1);
        if (alg_debug != 0)
            LogParity("ecc-tbl1Check %X %X %X %X %X %X %X %X %X", second);
    }
    return page;
}

void BBMgr_GMPF_NFC_IMX35_BBT::CheckEncoder(ConstBytes page, const NfcParity& expected) const
{
    NfcParity computed;
    ComputeNFC_ECC_IMX35(page, computed, 0);
    if (alg_debug != 0)
        LogParity("ecc-SanityChk %X %X %X %X %X %X %X %X %X", computed);
    for (u32 i = 0; i < expected.size(); ++i) {
        if (computed[i] != expected[i]) {
            Log("BB-TABLE ECC Calculation Error! %X %X %X ", i, expected[i], computed[i]);
            Fail(Error::Configuration, "Bbt0 Signature has wrong ECC value.");
        }
    }
}

void BBMgr_GMPF_NFC_IMX35_BBT::AddBadBlocks(Bytes page, int dut, TableKind kind) const
{
    for (u32 block : BadBlocks(dut).Between(0, TableCapacity() - 1)) {
        const u32 offset = block / TwoBitTable::kBlocksPerByte + (block < kBlocksPerSector ? 0 : kSpareSliceBytes);
        const u32 entry = block % TwoBitTable::kBlocksPerByte;
        TwoBitTable::MarkBad(Slice(page, offset, 1), entry);
        if (alg_debug >= 2)
            Log("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", SocketOf(dut), kind, block, offset,
                page[offset], entry);
    }
}

NfcParity BBMgr_GMPF_NFC_IMX35_BBT::StoreParity(Bytes page, u32 sector) const
{
    NfcParity parity;
    ComputeNFC_ECC_IMX35(page, parity, sector * kRawSectorBytes);
    PageWriter(page).At(sector * kRawSectorBytes + kNfcMessageBytes).Bytes(parity);
    return parity;
}

void BBMgr_GMPF_NFC_IMX35_BBT::ComputeNFC_ECC_IMX35(ConstBytes page, NfcParity& parity, u32 offset)
{
    parity = NfcParityOf(Slice(page, offset, kNfcMessageBytes).first<kNfcMessageBytes>());
}

void BBMgr_GMPF_NFC_IMX35_BBT::LogSearch(int index) const
{
    constexpr int kMostLoggedPages = 10;
    const auto log = [&] {
        Log("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", index, SearchedBlock(index),
            m_page_size);
    };
    if (alg_debug != 0 && index == 0)
        log();
    if (alg_debug >= 3 && index < kMostLoggedPages)
        log();
}

std::optional<std::vector<u8>> BBMgr_GMPF_NFC_IMX35_BBT::TableIn(const FoundPage& page) const
{
    const ConstBytes slice = Slice(page.bytes, kSectorBytes, kSpareSliceBytes);
    if (alg_debug >= 2)
        Log("GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x", page.dut, page.block,
            page.index, m_page_size, ActiveDUTMaskGet(), page.dut, slice[0], slice[1]);
    if (!HasMainSignature(slice, 0))
        return std::nullopt;
    if (alg_debug != 0)
        LogSignatureFound(page);

    std::vector<u8> table(page.bytes.begin(), page.bytes.end());
    if (HasSecondSector())
        PageWriter(table)
            .At(kRawSectorBytes + SecondSectorBytes())
            .Fill(kErased, kRawSectorBytes - SecondSectorBytes());
    table.erase(table.begin() + kSectorBytes, table.begin() + kRawSectorBytes);
    table.resize(m_mainarea_sz_bytes, kErased);
    return table;
}

void BBMgr_GMPF_NFC_IMX35_BBT::OwnBlockMarked(const FoundPage& page) const
{
    if (alg_debug != 0)
        EnableTableBlock(page, true);
}

} // namespace

BB_SCHEME(BBMgr_GMPF_NFC_IMX35_BBT, 0xDC, "Generic MPF NFC BBT ECC");
