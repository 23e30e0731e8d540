#pragma once

#include "bbm/Fields.h"

// The BCH codes of the MX51's flash controller. Each routine writes the code right behind the bytes that it protects.

constexpr u32 kMx51ProtectedBytes = 524;
constexpr u32 kMx51SectorBytes = 538;

/// Corrects 8 bits in 524 bytes.
void ECC_Skip_MX51_14BYTE(Bytes sector);
/// Corrects 4 bits in 520 bytes.
void ECC_Skip_iMX51_8BYTE(Bytes sector);
