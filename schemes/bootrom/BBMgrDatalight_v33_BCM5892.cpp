#include "schemes/bootrom/BBMgrDatalight_v33.h"
#include "schemes/bootrom/SectorCodes.h"

namespace {

constexpr u32 kSectorCodeBytes = 3;
constexpr u32 kTagCodeBytes = 2;

/// Where a page size has its tag, in the spare area.
struct TagLayout {
    u32 mainBytes;
    u32 offset;
    std::array<u8, 5> tag;
    u32 areaBytes; ///< what the tag's code covers, from the start of the spare area
};

constexpr TagLayout kTagLayouts[] = {
    {512, 0, {0x42, 0x64, 0xD9, 0x12, 0x0F}, 8},
    {2048, 1, {0x0F, 0x42, 0x64, 0xD9, 0x12}, 32},
};

/// The 3.3 map, with a tag, a code for each sector and a code for the tag in the spare area of its pages.
class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
public:
    explicit BBMgrDatalight_v33_BCM5892(const BB_SCHEME_PARAMS& params) : BBMgrDatalight_v33(params)
    {
        dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
    }
    ~BBMgrDatalight_v33_BCM5892() override { dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }

    void Initialize() override;

private:
    void ProtectMapPage(Bytes page) override;
    /// On a wide bus the tag lies in the mark word, spare word 0.
    bool MapReadsAsBad() const override { return Is16Bit(); }
    u32 Sectors() const { return m_mainarea_sz_bytes / kSectorBytes; }
    /// NULL for a page size that has none.
    const TagLayout* Layout() const;

    u32 m_eccStart = 0;
};

const TagLayout* BBMgrDatalight_v33_BCM5892::Layout() const
{
    const auto* layout = std::ranges::find(kTagLayouts, m_mainarea_sz_bytes, &TagLayout::mainBytes);
    return layout == std::end(kTagLayouts) ? nullptr : layout;
}

void BBMgrDatalight_v33_BCM5892::Initialize()
{
    dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();

    const u32 codeBytes = Sectors() * kSectorCodeBytes + kTagCodeBytes;
    m_eccStart = m_mainarea_sz_bytes == 512 ? 8 : 32;
    if (const auto wanted = Optional("ECC store from")) {
        if (u64{*wanted} + codeBytes <= m_spare_sz_bytes)
            m_eccStart = *wanted;
        else
            Log("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n", *wanted,
                m_spare_sz_bytes - codeBytes);
    }
    if (Layout() && std::max(m_eccStart + codeBytes, Layout()->areaBytes) > m_spare_sz_bytes)
        Fail(Error::BadSetting, "The tag and the ECC of the map do not fit the spare area");
    Log("ECC result store from #%d byte of spare area, 0 based.\n", m_eccStart);
}

void BBMgrDatalight_v33_BCM5892::ProtectMapPage(Bytes page)
{
    const TagLayout* layout = Layout();
    if (!layout)
        Fail(Error::BadSetting, "Page size note supported yet!\n");

    BBMgr_SwapEndian(page.data());
    PageWriter fields(page);
    fields.At(m_mainarea_sz_bytes + layout->offset).Bytes(layout->tag);
    fields.At(m_mainarea_sz_bytes + m_eccStart);
    for (u32 sector = 0; sector < Sectors(); ++sector)
        fields.Le(~NANDCalcSwEcc(fields.Sector(sector)), kSectorCodeBytes);
    // So short an area needs only the low eight parities of each kind.
    const u32 tagCode = ~NANDCalcSwEcc(Slice(page, m_mainarea_sz_bytes, layout->areaBytes));
    fields.U8(tagCode).U8(tagCode >> 12);
    BBMgr_SwapEndian(page.data());
}

} // namespace

BB_SCHEME(BBMgrDatalight_v33_BCM5892, 0xD0, "FlashFX Pro 3.3 with BCM5892");
