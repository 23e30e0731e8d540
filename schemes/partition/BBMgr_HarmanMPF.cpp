/*
 * Registers the scheme and logs the destruction of its objects.
 */
#include "schemes/partition/BBMgr_HarmanMPF.h"

BBMgr_HarmanMPF::~BBMgr_HarmanMPF()
{
    dbgprintf("BBMgr_HarmanMPF: dtor\n");
}

BB_SCHEME(BBMgr_HarmanMPF, 0xBE, "Harman Multiple Partition style");
