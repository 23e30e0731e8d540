#include "schemes/partition/BBMgr_QualcommMPF.h"

/// Its base under another name. The ECC has to be in the image: the scheme computes none.
class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
public:
    explicit BBMgr_QMP_BRCM_ECC(const BB_SCHEME_PARAMS& params) : BBMgr_QualcommMPF(params)
    {
        dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
    }
    void Initialize() override;
    ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }
};

void BBMgr_QMP_BRCM_ECC::Initialize()
{
    dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
}

BB_SCHEME(BBMgr_QMP_BRCM_ECC, 0xE7, "QMP with BRCM ECC");
