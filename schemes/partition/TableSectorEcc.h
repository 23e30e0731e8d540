#pragma once

#include <array>
#include <cstdint>
#include <span>

/// The BCH parity of 512 data bytes and the first 3 spare bytes, lowest degree first.
std::array<std::uint8_t, 13> Ecc_13B_BCH(std::span<const std::uint8_t, 515> message);
