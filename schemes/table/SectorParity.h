#pragma once

#include "platform/Types.h"

#include <array>
#include <span>

/// Reed-Solomon over GF(2^9): the parity of 512 data and 7 spare bytes goes to bytes 7 to 15 of `spare`.
void calc_ecc(std::span<const u8, 519> message, std::span<u8, 16> spare);

/// Reed-Solomon over GF(2^10): a byte to a symbol, the check symbols packed lowest degree first.
std::array<u8, 10> ReedSolomonParity10(std::span<const u8, 512> sector);
