#include "schemes/bootrom/BBMgr_Monahans.h"

namespace {

/// Protects the table page with the boot ROM's BCH code. Its debug lines are those of its base.
class BBMgr_Monahans_with_BCH_ECC : public BBMgr_Monahans {
public:
    using BBMgr_Monahans::BBMgr_Monahans;

private:
    void RequireRoomForEcc() const override { RequireRoomForBch(); }
    void StoreEcc(Bytes page) const override { StoreBchParity(page); }
};

} // namespace

BB_SCHEME(BBMgr_Monahans_with_BCH_ECC, 0xF8, "Monahans with BCH ECC");
