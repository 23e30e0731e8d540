#pragma once

// What the schemes that write a bad-block table have in common.

#include "bbm/BadBlockList.h"
#include "bbm/Fields.h"
#include "host/FlashProgAPI.h"
#include "schemes/table/SectorParity.h"

constexpr u32 kLargeMainBytes = 2048;
constexpr u32 kLargeSpareBytes = 64;
constexpr u32 kLargePageSectors = kLargeMainBytes / kSectorBytes;

/// Some controllers lay a page out as sectors, each followed at once by its slice of the spare area.
constexpr u32 kSpareSliceBytes = 16;
constexpr u32 kRawSectorBytes = kSectorBytes + kSpareSliceBytes;
constexpr u32 kBlocksPerSector = kSectorBytes * TwoBitTable::kBlocksPerByte;

constexpr std::string_view kMainSignature = "Bbt0";
constexpr std::string_view kMirrorSignature = "1tbB";
constexpr u8 kTableVersion = 1;

/// A table in the device's top blocks, by how far its block lies below the device's end.
enum TableKind : u32 { kMainTable = 1, kMirrorTable = 2 };

/// Writes the kind's signature and the version.
void WriteSignature(Bytes page, u32 offset, TableKind kind);

/// Clears the two bits of each bad block that the table covers. Its first entry is that of block `first`.
void MarkBadBlocks(Bytes table, const BadBlockList& bad, u32 first = 0);

/// Error 553 for a device whose pages or blocks the format does not fit.
void RequireGeometry(bool supported, Where where = {});

/// Error 553 when the user's own bad-block mark lies beyond the 63 spare words that these schemes can examine.
void CheckUserMarkOffset(FlashProgAPI& host);
