#pragma once

#include "platform/Types.h"

#include <array>
#include <span>

using SectorEcc = std::array<u8, 3>;

/// The latest result of EccGen3 or make_ecc_512.
extern SectorEcc ecc_gen;

/// The Hamming code of 512 bytes: LP0 to LP17, then CP0 to CP5, from bit 0 of byte 0 up.
SectorEcc EccGen3(std::span<const u8> sector, bool invert);

/// The same code, not inverted, of 128 big-endian 32-bit words.
SectorEcc make_ecc_512(std::span<const u8> sector);

/// The inverted code, leaving ecc_gen alone.
void EccGen_S(std::span<const u8> sector, std::span<u8, 3> out);
