#pragma once

#include "platform/Types.h"

#include <array>
#include <span>

/// The BCH parity of 512 data bytes and the first 3 spare bytes, lowest degree first.
std::array<u8, 13> Ecc_13B_BCH(std::span<const u8, 515> message);
