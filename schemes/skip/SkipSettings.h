#pragma once

#include "host/Errors.h"
#include "host/Parameters.h"

// Checks of the user's settings and of the device that several schemes make in the same words. Each raises error 553.

/// A parameter that must be there.
inline u32 RequiredFeature(FlashProgAPI& host, const char* name, Where where = {})
{
    const auto value = ReadParameter(host, name);
    if (!value)
        Fail(Error::BadSetting, Format("Missed Special Feature '%s'", name), where);
    return *value;
}

/// "Large" goes by the spare words alone, so a 16-bit device with 64 spare bytes is refused.
inline void RequireLargePage(u32 spareWords, Where where = {})
{
    constexpr u32 kLargePageSpareWords = 64;
    if (spareWords != kLargePageSpareWords)
        Fail(Error::BadSetting, "Only Large page devices supportted by this BBM now", where);
}

inline void RequireBusWidth(bool supported, Where where = {})
{
    if (!supported)
        Fail(Error::BadSetting, "device data width specified niether 16 nor 8!?", where);
}
