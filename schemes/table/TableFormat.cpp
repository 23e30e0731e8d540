/*
 * Writes the parts that bad-block tables share, the signature with its version and the two-bit
 * entries, and raises setting errors for unsupported geometry or mark offsets.
 */
#include "schemes/table/TableFormat.h"

#include "host/Parameters.h"

void WriteSignature(Bytes page, u32 offset, TableKind kind)
{
    PageWriter(page).At(offset).Text(kind == kMainTable ? kMainSignature : kMirrorSignature).U8(kTableVersion);
}

void MarkBadBlocks(Bytes table, const BadBlockList& bad, u32 first)
{
    for (u32 block : bad) {
        // Lower blocks are skipped, as the subtraction would wrap. With `first` at 8192, block
        // 8195 is entry 3.
        if (block >= first)
            TwoBitTable::MarkBad(table, block - first);
    }
}

void RequireGeometry(bool supported, Where where)
{
    if (!supported)
        Fail(Error::BadSetting, "Not supported NAND GEOMETRY ", where);
}

void CheckUserMarkOffset(FlashProgAPI& host)
{
    constexpr u32 kLastOffset = 62;
    const u32 offset = ReadParameter(host, "Bad Block Marker Offset").value_or(0);
    // The offset counts only if the user's mark is switched on.
    if (ReadParameter(host, "Special BB Mark Valid").value_or(0) != 0 && offset > kLastOffset)
        Fail(Error::BadSetting, Format("Bad Block Marker Offset %u is above %u", offset, kLastOffset));
}
