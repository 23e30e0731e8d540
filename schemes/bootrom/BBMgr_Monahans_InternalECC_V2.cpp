#include "schemes/bootrom/BBMgr_Monahans.h"

namespace {

/// Leaves the codes to the device, but for the first blocks. If there are any such, the table page has its own codes.
class BBMgr_Monahans_InternalECC_V2 : public BBMgr_Monahans {
public:
    explicit BBMgr_Monahans_InternalECC_V2(const BB_SCHEME_PARAMS& params)
        : BBMgr_Monahans(params, "BBMgr_Monahans_InternalECC_V2")
    {}

    int QueryExpOnChipECCState(int block) override { return block < m_firstOnChipBlock ? 0 : kAllDuts; }

private:
    void ReadSettings() override
    {
        m_firstOnChipBlock = static_cast<s32>(Optional("OMAP ECC Block Cnt", 1));
        BBMgr_Monahans::ReadSettings();
    }

    void StoreEcc(Bytes page) const override
    {
        if (m_firstOnChipBlock > 0)
            BBMgr_Monahans::StoreEcc(page);
        else
            EraseOnChipEccBytes(page);
    }

    s32 m_firstOnChipBlock = 0;
};

} // namespace

BB_SCHEME(BBMgr_Monahans_InternalECC_V2, 0xE9, "Monahans with InternalECC V2");
