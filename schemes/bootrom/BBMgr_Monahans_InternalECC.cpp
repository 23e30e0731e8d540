#include "schemes/bootrom/BBMgr_Monahans.h"

namespace {

/// Leaves the codes of every block, the table's included, to the device.
class BBMgr_Monahans_InternalECC : public BBMgr_Monahans {
public:
    explicit BBMgr_Monahans_InternalECC(const BB_SCHEME_PARAMS& params)
        : BBMgr_Monahans(params, "BBMgr_Monahans_InternalECC")
    {}

    int QueryExpOnChipECCState(int) override { return kAllDuts; }

private:
    void StoreEcc(Bytes page) const override { EraseOnChipEccBytes(page); }
};

} // namespace

BB_SCHEME(BBMgr_Monahans_InternalECC, 0xE6, "Monahans with InternalECC");
