#pragma once

#include "bbm/SchemeRecord.h"
#include "schemes/bootrom/Replacements.h"

#include <bit>
#include <limits>

/// The modes of InsertParityBit.
enum : int { kEvenParity = 0, kOddParity = 1 };

/// Sets or clears `bit` so that the whole of `value` has that parity. Error 553 when it has no such bit.
template <std::unsigned_integral Field>
void InsertParityBit(Field& value, int mode, int bit)
{
    if (bit < 0 || bit >= std::numeric_limits<Field>::digits)
        Fail(Error::BadSetting, "parity bit location invalid");
    value &= ~(Field{1} << bit);
    if ((std::popcount(value) % 2 == 0) == (mode == kOddParity))
        value |= Field{1} << bit;
}

/// The block map of FlashFX 3.0 and 4.1. The top of the device is a reserve (RBA), from which each socket takes the
/// replacements of its bad user blocks and a pair of neighbours, the BMP blocks, whose first pages hold the map.
///
/// The logical blocks are the image without as many blocks as the reserve has, and then the two BMP blocks.
class BlockMapScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    static constexpr u32 kCopies = 2;

    /// The reserve takes 24 blocks of every 1024, whatever limit the user has set.
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_userBlocks + kCopies; }
    u32 NumBlocksReadGet() override { return m_userBlocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override;

protected:
    /// The map's entries, one for each block from the top of the device down.
    using Entries = std::span<u32>;
    static constexpr u32 kFree = 0xFFFFFFFF;
    static constexpr u32 kBadBlock = 0x7FFFFFFE;
    static constexpr u32 kMapBlock = 0x7FFFFFFF;
    static constexpr u32 kReplaces = 0x80000000;

    /// What the map's header says of the file system's part of the device.
    struct Extent {
        u32 dataBlocks;
        u32 reserveBlocks;
    };

    /// Fills a socket's entries, which come free and cover at least the reserve, and adds its m_replacements. Returns
    /// the upper BMP block, if it finds a pair.
    virtual std::optional<u32> Allocate(int dut, Entries entries) = 0;
    virtual Extent HeaderExtent() const { return {ReserveStart(), ReserveBlocks()}; }
    /// Gets a finished map page, in the buffer's byte order, with an erased spare area.
    virtual void ProtectMapPage(Bytes /*page*/) {}

    /// The part of Initialize that lays out a reserve of m_blk_bad_max blocks, and commits the selection.
    void SetUpReserve();
    /// Builds every socket's map pages. Nonzero when the host has answered a rejection with "stop".
    int BMPBufferGenerate();

    u32 ReserveBlocks() const { return m_blk_bad_max; }
    u32 ReserveStart() const { return m_dev_blocks - ReserveBlocks(); }
    /// A block's entry, and an entry's block.
    u32 FromTop(u32 number) const { return m_dev_blocks - 1 - number; }

    u32 m_userBlocks = 0;
    Replacements m_replacements;

private:
    u32 EntriesPerPage() const;
    int CheckBadBlockCount(int dut) const;
    int CheckAllocation(int dut, std::optional<u32> upperMapBlock) const;
    void WriteMapPage(Bytes page, u32 copy, Entries entries);

    PerDut<u32> m_lowerMapBlock = {};
    SocketPages m_mapPages;
    HostBuffer m_blankPage;
};
