#include "schemes/partition/BBMgr_QualcommEFS.h"

/// The padding has to take all of a device's bad blocks, wherever they lie.
class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
public:
    using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
    ~BBMgr_Qualcomm6280EFS() override { dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }

private:
    int CheckSocket(int dut) const override;
};

int BBMgr_Qualcomm6280EFS::CheckSocket(int dut) const
{
    const u32 needed = BadBlocks(dut).size();
    if (needed <= m_Padding)
        return 0;
    return Reject(dut, "Reserved block array too small, need:%d blocks on DUT%d \n", needed, SocketOf(dut));
}

BB_SCHEME(BBMgr_Qualcomm6280EFS, 0x38, "Qualcomm MSM6280 EFS style");
