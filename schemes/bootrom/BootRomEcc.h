#pragma once

#include "platform/Types.h"

#include <array>
#include <span>

/// The BCH parity of 2048 main and 32 spare bytes. The page stores it last byte first.
std::array<u8, 30> CalBootRomEcc(std::span<const u8, 2080> message);
