#include "schemes/partition/BBMgr_Qualcomm.h"

BBMgr_Qualcomm::~BBMgr_Qualcomm()
{
    dbgprintf("BBMgr_Qualcomm: dtor\n");
}

BB_SCHEME(BBMgr_Qualcomm, 0x06, "Qualcomm MSM6100 style");
