#include "schemes/bootrom/BBMgrDatalight_v3.h"
#include "schemes/bootrom/SectorCodes.h"

namespace {

/// The 3.0 block map with a status byte of zero, on a device that makes its own codes behind the boot blocks.
class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41_OMAP(const BB_SCHEME_PARAMS& params) : BBMgrDatalight_v3(params)
    {
        dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
    }
    ~BBMgrDatalight_v41_OMAP() override { dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }

    void Initialize() override;
    int QueryExpOnChipECCState(int block) override
    {
        return static_cast<u32>(block) < m_firstOnChipBlock ? 0 : kAllDuts;
    }

private:
    void ProtectMapPage(Bytes page) override;
    void LogEccStart() const;

    u32 m_firstOnChipBlock = 0;
};

void BBMgrDatalight_v41_OMAP::Initialize()
{
    dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_firstOnChipBlock = Optional("OMAP ECC Block Cnt", 4);
    LogEccStart();
}

/// The position changes nothing on the device: the scheme stores no codes.
void BBMgrDatalight_v41_OMAP::LogEccStart() const
{
    const u32 codeBytes = m_mainarea_sz_bytes / kSectorBytes * sizeof(ThreeByteCode);
    u32 start = 2;
    if (const auto wanted = Optional("ECC store from")) {
        if (u64{*wanted} + codeBytes < m_spare_sz_bytes)
            start = *wanted;
        else
            Log("WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n", *wanted,
                m_spare_sz_bytes - codeBytes - 1);
    }
    Log("OMAP ECC result store from #%d byte of spare area, 0 based.\n", start);
}

void BBMgrDatalight_v41_OMAP::ProtectMapPage(Bytes page)
{
    constexpr u32 kStatusPosition = 3; // in the device's byte order
    BBMgr_SwapEndian(page.data());
    PageWriter(page).At(m_mainarea_sz_bytes + kStatusPosition).U8(0x00);
    BBMgr_SwapEndian(page.data());
}

} // namespace

BB_SCHEME(BBMgrDatalight_v41_OMAP, 0xD4, "FlashFX Pro 4.1 with OMAP");
