#include "schemes/bootrom/BBMgr_Monahans.h"
#include "schemes/bootrom/SectorCodes.h"

namespace {

/// Protects each sector of the table page with two three-byte codes.
class BBMgr_Monahans_AtmelECC : public BBMgr_Monahans {
public:
    explicit BBMgr_Monahans_AtmelECC(const BB_SCHEME_PARAMS& params) : BBMgr_Monahans(params, "BBMgr_Monahans_AtmelECC")
    {}

private:
    void ReadSettings() override
    {
        BBMgr_Monahans::ReadSettings();
        // The parameter undoes the exchange that a 16-bit device gets by default.
        m_swapCodes = Is16Bit() && Optional("ECC Byte Swap Enable", 0) == 0;
    }

    void StoreEcc(Bytes page) const override
    {
        StoreSixByteCodes(page, m_mainarea_sz_bytes, m_swapCodes, ECC_Monahans_2_3BByte);
    }

    bool m_swapCodes = false;
};

} // namespace

BB_SCHEME(BBMgr_Monahans_AtmelECC, 0xC9, "Monahans with AtmelECC");
