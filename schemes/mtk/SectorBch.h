#pragma once

#include "platform/Types.h"

#include <array>
#include <span>

/// Stores the 52 parity bits of bytes 0 to 519 right behind them; the last 12 bits of the sector keep their values.
void make_ecc_512_4bit_v31(std::span<u8, 528> sector);
