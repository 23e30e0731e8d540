#include "schemes/bootrom/BBMgrDatalight_v3.h"
#include "schemes/bootrom/SectorCodes.h"

namespace {

constexpr u8 kBlockStatus = 0x0F;
constexpr u32 kCodeBytes = sizeof(ThreeByteCode);

/// The 3.0 block map, with a status byte and two copies of the sector codes in its spare area.
class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
public:
    explicit BBMgrDatalight_v41(const BB_SCHEME_PARAMS& params) : BBMgrDatalight_v3(params)
    {
        dbgprintf("BBMgrDatalight_v41 construct\n");
    }
    ~BBMgrDatalight_v41() override { dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

    void Initialize() override;

private:
    void ProtectMapPage(Bytes page) override;
    bool CodeFitsAt(u64 position) const { return position + kCodeBytes <= m_spare_sz_bytes; }
    u32 ReadCodePosition(const char* parameter, u32 standard) const;

    // Positions in the spare area
    u32 m_ecc1 = 0;
    u32 m_ecc2 = 0;
    u16 m_status = 0;
    bool m_writeSpare = false;
};

void BBMgrDatalight_v41::Initialize()
{
    dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();

    m_ecc1 = ReadCodePosition("ECC1 store from", 12);
    m_ecc2 = ReadCodePosition("ECC2 store from", 8);
    m_status = static_cast<u16>(Optional("Block Status Position", m_ecc2 - 1));
    Log("Two copies of ECC result stored from #%d and #%d of spare area, 0 based.\n", m_ecc1, m_ecc2);
    if (m_status < m_spare_sz_bytes)
        Log("Block Status is stored at #%dth byte of spare area, 0 based. will be updated\n", m_status);
    m_writeSpare = Optional("Hardware ECC") != 1u && Optional("FlashFX: Header ECC") != 0u;
}

u32 BBMgrDatalight_v41::ReadCodePosition(const char* parameter, u32 standard) const
{
    const u32 position = Optional(parameter, standard);
    return CodeFitsAt(position) ? position : standard;
}

void BBMgrDatalight_v41::ProtectMapPage(Bytes page)
{
    if (!m_writeSpare)
        return;
    // The status byte counts in the buffer's byte order, the codes in the device's; they may overwrite it.
    PageWriter fields(page);
    if (m_status < m_spare_sz_bytes)
        fields.At(m_mainarea_sz_bytes + m_status).U8(kBlockStatus);

    // Only as many sectors get a code as fit between the two positions.
    const u32 gap = std::max(m_ecc1, m_ecc2) - std::min(m_ecc1, m_ecc2);
    const u32 sectors = std::min(DivideRoundingUp(m_mainarea_sz_bytes, kSectorBytes), gap / kCodeBytes);
    BBMgr_SwapEndian(page.data());
    for (u32 sector = 0; sector < sectors; ++sector) {
        const ThreeByteCode code = StoredDclEcc(DclEccGenerate(fields.Sector(sector)));
        for (u32 start : {m_ecc1, m_ecc2})
            if (const u32 position = start + sector * kCodeBytes; CodeFitsAt(position))
                fields.At(m_mainarea_sz_bytes + position).Bytes(code);
    }
    BBMgr_SwapEndian(page.data());
}

} // namespace

BB_SCHEME(BBMgrDatalight_v41, 0xD2, "Datalight FlashFX Pro 4.1");
