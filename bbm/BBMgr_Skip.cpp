#include "bbm/BBMgr_Skip.h"

BBMgr_Skip::~BBMgr_Skip()
{
    dbgprintf("BBMgr_Skip: dtor\n");
}

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32* physical, u32 start)
{
    SkipBadBlocks(logical, physical, start);
}

BB_SCHEME(BBMgr_Skip, 0x01, "Skip Bad Blocks");
