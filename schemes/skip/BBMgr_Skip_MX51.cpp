#include "schemes/skip/DpsBootScheme.h"
#include "schemes/skip/Mx51Ecc.h"

namespace {

constexpr u32 kMainBytes = 4096;
constexpr u32 kSpareBytes = 224;
constexpr DpsBootScheme::Layout kLayout = {
    .pages = 4, .bytes = 4 * (kMainBytes + kSpareBytes), .sectorStride = kMx51SectorBytes};
constexpr u32 kDpsSectors = 2;

/// DPS fields that get the same value in every device.
constexpr std::pair<u32, u32> kFixedFields[] = {{40, 0xCB000002}, {56, 1}, {60, 1}};

// The table sector: signature, count and blocks, 32 bits each.
constexpr std::string_view kTableSignature = "BADT";
constexpr u32 kTableCapacity = kMx51ProtectedBytes / 4 - 2;

constexpr u32 kMarkPositions = 199;

/// The boot layout for pages of 4096 + 224 bytes under a BCH code. The last record of the DPS page names a block whose
/// first page gets the socket's bad blocks.
class BBMgr_Skip_MX51 : public DpsBootScheme {
public:
    explicit BBMgr_Skip_MX51(const BB_SCHEME_PARAMS& params);
    ~BBMgr_Skip_MX51() override { dbgprintf("BBMgr_Skip_MX51: dtor\n"); }

    void Initialize() override;
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;

private:
    int BuildPages(int dut) override;
    void FindTableBlock();
    void DescribeMark();
    /// False when the host has answered "stop" to a wrong signature.
    bool WriteTable(int dut) const;

    std::optional<u32> m_tableBlock;
    SocketPages m_tablePages;
};

BBMgr_Skip_MX51::BBMgr_Skip_MX51(const BB_SCHEME_PARAMS& params) : DpsBootScheme(params, kLayout)
{
    dbgprintf("page pattern: %d + %d\n", m_mainarea_sz_bytes, m_spare_sz_bytes);
    switch (Optional("Bad Block Marker Offset", 0)) {
    case 2:
        m_bb_mark_offset = 96;
        break;
    case 3:
        if (m_page_size != kMainBytes)
            Fail(Error::BadSetting, "Invalid setting for \"BB Marker Offset\"");
        m_bb_mark_offset = 183;
        break;
    }
}

void BBMgr_Skip_MX51::Initialize()
{
    DpsBootScheme::Initialize();
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
        dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        Fail(Error::OutOfRange);
    }
    // The first block of either range keeps the host's selection.
    SelectBlocks(EndBlock() + 1, FirstTopBlock(), false);
    SelectBlocks(FirstTopBlock() + 1, m_dev_blocks, true);
    CommitSelection();

    if (!LoadBootPages()) {
        Log("Wrong DPS Signature in data file");
        dbgprintf("Wrong DPS Signature.\n");
        Fail(Error::OutOfRange);
    }
    FindTableBlock();
    DescribeMark();
    m_tablePages = NewSocketPages(1, "No Enough memory allocated\n");
}

void BBMgr_Skip_MX51::FindTableBlock()
{
    const DpsPage dps = ImageDps();
    for (u32 record = 0; record + 1 < DpsPage::kRecords; ++record) {
        const u32 block = dps.Get(DpsPage::BlockOffset(record));
        if (block != 0 && dps.Get(DpsPage::BlockOffset(record + 1)) == 0)
            m_tableBlock = block;
    }
}

void BBMgr_Skip_MX51::DescribeMark()
{
    if (m_dev_word_size != 1 && !Is16Bit())
        Fail(Error::BadSetting, "device data width specified neither 16 nor 8!?");
    const MarkCode code = Is16Bit() ? MARK_WORD_AND : MARK_LOW_AND;
    m_SpecialBBMark = SpecialBBMarkDescriptor(kMarkPositions, code, {0});
    if (Optional("Special BB Mark Valid", 0))
        m_SpecialBBMark.Set(m_bb_mark_offset, code);
    m_SpecialBBMark.EndAt(kMarkPositions);
}

int BBMgr_Skip_MX51::BuildPages(int dut)
{
    const DpsPage dps = PatchDps(dut);
    for (const auto& [offset, value] : kFixedFields)
        dps.Set(offset, value);
    for (u32 sector = 0; sector < kDpsSectors; ++sector)
        ECC_Skip_MX51_14BYTE(dps.Sector(sector));

    if (m_tableBlock && BadBlocks(dut).size() > kTableCapacity)
        return Reject(dut, "The BADT page cannot hold %u bad blocks on Skt%d", BadBlocks(dut).size(), SocketOf(dut));
    return 0;
}

void BBMgr_Skip_MX51::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    const u8* imagePage = ImagePage(block, page, image);
    if (block != m_tableBlock || page != 0 || IsBootPage(block, page)) {
        DpsBootScheme::PageDataGet(block, page, mode, data, image);
        return;
    }
    for (int dut : kDuts)
        m_tablePages.CopyOf(dut, imagePage);
    m_tablePages.Serve(mode, data);
    for (int dut : kDuts) {
        if (!BadBlocks(dut).empty() && !WriteTable(dut))
            return;
    }
}

bool BBMgr_Skip_MX51::WriteTable(int dut) const
{
    const Bytes page = m_tablePages.Page(dut);
    for (u32 i = 0; i < kTableSignature.size(); ++i) {
        if (page[i] != static_cast<u8>(kTableSignature[i]) &&
            Reject(dut, "BBT Signature is not correct in SKT%d", SocketOf(dut)))
            return false;
    }
    const BadBlockList& bad = BadBlocks(dut);
    PageWriter table(page);
    table.At(kTableSignature.size()).Le32(bad.size());
    for (u32 index = 0; index < std::min(bad.size(), kTableCapacity); ++index)
        table.Le32(bad[index]);
    ECC_Skip_MX51_14BYTE(page);
    return true;
}

} // namespace

BB_SCHEME(BBMgr_Skip_MX51, 0xB1, "Skip_MX51");
