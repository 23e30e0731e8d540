#pragma once

#include "host/FlashProgAPI.h"

#include <optional>

/// The user's numeric parameter of exactly that name, if there is one.
inline std::optional<u32> ReadParameter(FlashProgAPI& host, const char* name)
{
    u32 value = 0;
    if (!host.SFValueGet(name, &value))
        return std::nullopt;
    return value;
}
