#pragma once

#include "host/Errors.h"
#include "host/Parameters.h"

#include <string>
#include <string_view>

// Checks of the user's settings and of the device that several schemes make in the same words. Each raises error 553.

/// A parameter that must be there. Its absence is worded as `lead`, the name and a closing quote.
inline u32 RequiredSetting(FlashProgAPI& host, const char* name, std::string_view lead, Where where = {})
{
    const auto value = ReadParameter(host, name);
    if (!value)
        Fail(Error::BadSetting, std::string(lead) + name + "'", where);
    return *value;
}

inline u32 RequiredFeature(FlashProgAPI& host, const char* name, Where where = {})
{
    return RequiredSetting(host, name, "Missed Special Feature '", where);
}

/// A value of the parameter `name` that must not exceed `maximum`.
inline u32 NotAbove(const char* name, u32 value, u32 maximum, Where where = {})
{
    if (value > maximum)
        Fail(Error::BadSetting, Format("the value of '%s' is over range!", name), where);
    return value;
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
