#include "schemes/bootrom/BlockMapScheme.h"

namespace {

constexpr int kMonahansId = 0x6C;
constexpr int kFx41Id = 0xD2;
/// The start of each map page's spare area, in the buffer's byte order.
constexpr u8 kMapPageTag[] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

/// Two schemes on one device. The relocation table serves the front blocks from its reserve at the very top, and lists
/// the bad blocks of the whole device. Between the two lies the file system, which takes its part for a device of its
/// own, numbered from 0.
class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
public:
    explicit BBMgr_Monahans_FX41_MIX(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params), m_params(params) {}
    ~BBMgr_Monahans_FX41_MIX() override;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return std::min({FileSystemEnd(), m_dev_blocks, m_img_blocks}); }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int ReportBadBlock(u16 dutMask, u32 block) override;
    void NewDevicesNotify() override;
    int BadBlocksReadNotify() override;
    int QueryExpOnChipECCState(int block) override { return static_cast<u32>(block) < m_frontBlocks ? 0 : kAllDuts; }

private:
    /// Builds the registered scheme with that ID.
    BadBlockMgr* Construct(const BB_SCHEME_PARAMS* params, int id) const;
    void ConstructParts();

    /// The logical block behind the file system's two map blocks.
    u32 FileSystemEnd() const { return m_frontBlocks + m_fx41->NumBlocksProgGet(); }
    u32 FirstMapBlock() const { return FileSystemEnd() - BlockMapScheme::kCopies; }
    u32 ReserveStart() const { return m_dev_blocks - m_reserveBlocks; }

    BB_SCHEME_PARAMS m_params;
    HeapPtr<BadBlockMgr> m_monahans;
    HeapPtr<BadBlockMgr> m_fx41;
    u32 m_frontBlocks = 0;
    u32 m_reserveBlocks = 0; ///< of the relocation table
};

BBMgr_Monahans_FX41_MIX::~BBMgr_Monahans_FX41_MIX()
{
    dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n");
    m_monahans.reset();
    m_fx41.reset();
}

void BBMgr_Monahans_FX41_MIX::Initialize()
{
    dbgprintf("BBMgr_Monahans_FX41_MIX::Initialize () m_dev_word_size = #%dByte\n", m_dev_word_size);
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 2048)
        Fail(Error::BadSetting, "Only 2048 page devices supportted by this BBM now");

    m_frontBlocks = Optional("MONFX41_MIX: Monahans blocks", 6);
    m_reserveBlocks = Optional("MON: Number of Reserved blocks", m_frontBlocks - 1);
    Log("Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for BB(at the end of "
        "the chip)\n",
        m_frontBlocks, m_reserveBlocks);
    if (u64{m_frontBlocks} + m_reserveBlocks > m_dev_blocks)
        Fail(Error::BadSetting, "Monahans Managed Area and its reserved blocks exceed the device size");

    ConstructParts();
    const auto start = [](BadBlockMgr* part, const char* missing) {
        if (!part)
            Fail(Error::BadSetting, missing);
        part->Initialize();
        part->NewImageDataNotify();
    };
    start(m_monahans.get(), "Monahans not contructed");
    start(m_fx41.get(), "FX41 not contructed");

    SelectBlocks(FirstMapBlock(), FileSystemEnd(), true);
    CommitSelection();
}

void BBMgr_Monahans_FX41_MIX::ConstructParts()
{
    BB_SCHEME_PARAMS between = m_params;
    between.deviceBlocks -= m_frontBlocks + m_reserveBlocks;
    between.imageBlocks -= m_frontBlocks + m_reserveBlocks;
    if (!m_monahans)
        m_monahans.reset(Construct(&m_params, kMonahansId));
    if (!m_fx41)
        m_fx41.reset(Construct(&between, kFx41Id));
}

BadBlockMgr* BBMgr_Monahans_FX41_MIX::Construct(const BB_SCHEME_PARAMS* params, int id) const
{
    constexpr const char* kNotConstructed = "Error, BBM not contructed";
    Query query = nullptr;
    if (!GetBBSchemeCallBack(id, &query))
        Fail(Error::BadSetting, "Unsupported " + Format(" ID=0x%2X", id));
    const char* name = nullptr;
    if (!BBSchemeGetName(query, &name))
        Fail(Error::BadSetting, kNotConstructed);
    Log("Bad blocking scheme = %s", name);
    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, params, &scheme))
        Fail(Error::BadSetting, kNotConstructed);
    return scheme;
}

void BBMgr_Monahans_FX41_MIX::NewDevicesNotify()
{
    BadBlockMgr::NewDevicesNotify();
    m_monahans->NewDevicesNotify();
    m_fx41->NewDevicesNotify();
}

int BBMgr_Monahans_FX41_MIX::ReportBadBlock(u16 dutMask, u32 block)
{
    if (const int result = BadBlockMgr::ReportBadBlock(dutMask, block))
        return result;
    const int result = m_monahans->ReportBadBlock(dutMask, block);
    if (block < m_frontBlocks || block >= ReserveStart())
        return result;
    return m_fx41->ReportBadBlock(dutMask, block - m_frontBlocks);
}

int BBMgr_Monahans_FX41_MIX::BadBlocksReadNotify()
{
    return BadBlockMgr::BadBlocksReadNotify() || m_monahans->BadBlocksReadNotify() || m_fx41->BadBlocksReadNotify();
}

void BBMgr_Monahans_FX41_MIX::BlockNumTranslate(u32 logical, u32* physical)
{
    if (logical < m_frontBlocks) {
        m_monahans->BlockNumTranslate(logical, physical);
        return;
    }
    if (logical >= ReserveStart())
        Fail(Error::BadSetting, "BlockNumTranslate() blk over range!");
    m_fx41->BlockNumTranslate(logical - m_frontBlocks, physical);
    for (int dut : kDuts)
        physical[dut] += m_frontBlocks;
    if (logical >= FirstMapBlock())
        dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", logical, physical[0]);
}

void BBMgr_Monahans_FX41_MIX::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image)
{
    if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
        Fail(Error::OutOfRange);
    // The other pages of the map blocks come from the image too.
    if (block < FirstMapBlock() || page != 0) {
        m_monahans->PageDataGet(block, page, mode, data, image);
        return;
    }
    if (block >= ReserveStart())
        Fail(Error::BadSetting, "PageDataGet() block_num over range!");
    m_fx41->PageDataGet(block - m_frontBlocks, page, mode, data, image);
    for (int dut : kDuts)
        PageWriter({data[dut], m_page_sz_bytes}).At(m_mainarea_sz_bytes).Bytes(kMapPageTag);
}

} // namespace

BB_SCHEME(BBMgr_Monahans_FX41_MIX, 0xEC, "Monahans_FX41_MIX");
