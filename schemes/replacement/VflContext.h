#pragma once

#include "bbm/BadBlockList.h"
#include "bbm/Fields.h"

#include <array>

/// How the virtual flash layer (VFL) divides each bank. Block numbers count from the start of the bank.
struct VflLayout {
    struct Area {
        u32 start = 0;
        u32 end = 0;    ///< its last block
        u32 length = 0; ///< the blocks that hold data
        u32 option = 0;

        u64 DataEnd() const { return u64{start} + length; }
    };

    /// The user numbers them from 1.
    enum AreaIndex { kSystem, kToc, kPairs, kLowData, kContext, kReserve, kHighData, kAreas };

    const Area& operator[](int index) const { return areas[index]; }
    u32 ReserveBlocks() const { return areas[kHighData].start - areas[kReserve].start; }

    std::array<Area, kAreas> areas;
    u32 planeFactor = 1;
    u32 deviceBlocks = 0;
};

/// One bank's context record in a socket: a view of bytes that someone else owns.
class VflContext {
public:
    static constexpr u32 kBytes = 2012;
    static constexpr u32 kListEntries = 800;

    explicit VflContext(Bytes record) : m_record(record) {}

    /// Writes the whole record. `bad` counts from the start of the bank, and goes on into the later banks.
    /// False when the reserve has no block left for one of the bank's own bad blocks.
    bool Build(u32 bank, const VflLayout& layout, const BadBlockList& bad);

    /// Which block of the reserve replaces a bad block, if the list has it.
    std::optional<u32> ReplacementOf(u32 block) const;
    /// Which block of the context area takes the record, if a status byte says "good".
    std::optional<u32> ContextBlock() const;
    /// The context area's four status bytes.
    ConstBytes Status() const;

private:
    u32 MarkBadReserveBlocks(const VflLayout& layout, const BadBlockList& bad);
    u32 WriteStatus(const VflLayout& layout, const BadBlockList& bad);
    bool List(std::span<const u32> blocks, const VflLayout& layout, u32& next);
    u16 Entry(u32 index) const;
    void SetEntry(u32 index, u32 value);

    Bytes m_record;
};

/// What a generated page says about itself in its spare area.
enum class VflPageKind : u8 { Flags = 0xFF, Context = 0x00 };

/// How many spare bytes MakeSpareData writes behind so many data bytes.
u32 VflSpareBytes(u32 dataBytes);

/// Fills an erased spare area: with 2048 or 4096 data bytes the kind, each sector's code, and a code over all that.
void MakeSpareData(ConstBytes data, Bytes spare, VflPageKind kind);
