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

/// Splits 256 words, each stored low byte first, into their odd and their even bits: a byte of each for every word.
void stream_split(std::span<const u8, 512> words, std::span<u8, 256> odd, std::span<u8, 256> even);

/// The inverted 22-bit codes of two 256-byte blocks, three bytes each: LP0 to LP15, two set bits, CP0 to CP5.
void yaffs_ECCCalculate(std::span<const u8, 256> first, std::span<const u8, 256> second, std::span<u8, 6> out);

/// Those codes for the odd and the even bits of 256 words.
void EccGen_IMI6B(std::span<const u8, 512> words, std::span<u8, 6> out);
