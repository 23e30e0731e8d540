#pragma once

#include "host/Errors.h"

/// Error 553 unless the device has room for the image, a user area from block 0 on, and the reserve behind it.
inline void RequireAreasFit(u32 deviceBlocks, u32 imageBlocks, u32 reserveStart, u32 reserveBlocks, Where where = {})
{
    if (imageBlocks > deviceBlocks)
        Fail(Error::BadSetting, "Image blks exceed device blks", where);
    if (deviceBlocks == 0)
        Fail(Error::BadSetting, "UBA area exceeds device size.", where);
    if (u64{reserveStart} + reserveBlocks > deviceBlocks)
        Fail(Error::BadSetting, "RBA area exceeds device size.", where);
    if (reserveStart == 0)
        Fail(Error::BadSetting, "UBA start block is in RBA area.", where);
}
