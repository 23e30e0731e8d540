#pragma once

#include "bbm/SocketBuffers.h"

#include <optional>

namespace mtk {

/// A run of logical blocks: a partition of the user's, or a boot region or an image of an IM file.
struct Partition {
    enum Attribute : u32 {
        kBlockList = 0x01, ///< its first block lists the others; tagged "ENFB"
        kResource = 0x02,  ///< tagged "RESB"
        kFileSystem = 0x04,
        kLeadsList = 0x08, ///< also shown in record 0 of the list page
        kUImage = 0x10,
        kListFromPage1 = 0x20,
        kRotated = 0x40, ///< its blocks are moved round by one, and it has a block list
        kBImage = 0x80,
    };
    static constexpr u32 kUnused = 0xFFFFFFFF;

    u32 start = kUnused;
    u32 size = 0;
    u32 attributes = 0;
    u32 reserve = 0; ///< the physical blocks set aside for it; 0: as many as it takes

    bool IsUsed() const { return start != kUnused; }
    bool Has(u32 anyOf) const { return (attributes & anyOf) != 0; }
    u32 Last() const { return start + size - 1; }
    u64 End() const { return u64{start} + size; }
    /// Its share of a block map, as far as the map goes.
    std::span<u32> EntriesIn(std::span<u32> map) const
    {
        const std::size_t first = std::min<std::size_t>(start, map.size());
        return map.subspan(first, std::min<std::size_t>(size, map.size() - first));
    }
};

/// Checks the first `examined` code images: a B-Image is the last of all, and a U-Image needs one. Error 553 otherwise.
/// Returns the index of the last U-Image among them.
std::optional<u32> CheckUpdateImages(std::span<const Partition> codeImages, std::size_t examined);

/// The pages at the start of a partition that list, for its second block and on, what `values` holds for the block.
/// The list is as long as the partition, so its last entry belongs to the block behind it.
struct BlockListPage {
    /// What `page` of the partition's first block holds. Nothing when it lies outside the list; the page at whose very
    /// start the list ends has no entries.
    static std::optional<BlockListPage> Find(const Partition& partition, u32 page, u32 entriesPerPage);
    void Write(Bytes main, const SocketMaps& values, int dut) const;

    u64 firstBlock;
    u32 entries;
};

/// The page that tells the update agent which blocks each code image has, and how far it may grow.
class SpacePage {
public:
    enum class Slot : u32 { UImage = 128, BImage = 136 };

    /// Erases both slots.
    explicit SpacePage(Bytes main);

    void SetCount(u32 count);
    /// Sets all records, and the bytes between them and the checksum, to zero.
    void ClearRecords();
    void SetRecord(u32 index, u32 first, u32 last, u32 reserve);
    void SetSlot(Slot slot, u32 first, u32 last);
    /// The last step.
    void WriteChecksum();

private:
    PageWriter& AtRecord(u32 index);

    Bytes m_main;
    PageWriter m_writer;
};

} // namespace mtk
