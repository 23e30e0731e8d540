#pragma once

#include "bbm/BadBlockList.h"
#include "bbm/SocketBuffers.h"

#include <optional>

namespace mtk {

/// A region of a format-5 file system. In the image it is some lead blocks, which hold its header and its entries and
/// are not programmed, then its mapping table, then its data blocks.
///
/// Each entry names a physical block and the group that the block belongs to. Data block n goes where entry n says.
/// Where that block is bad, a reserved entry of the same group stands in, and the mapping table is patched to say so.
struct MappedRegion {
    static constexpr u32 kHeaderBytes = 48;

    enum class Shortage { None, Replacement, TableBlock };

    /// What the two schemes that write this format disagree on.
    struct Rules {
        u64 tableRoom;           ///< the bytes of the mapping table that get programmed
        bool tableMayTakeCursor; ///< whether a table block may take the next reserved entry of group 0
    };

    /// With one table block, and without its entries.
    MappedRegion(u32 start, ConstBytes header);

    u64 TableStart() const { return u64{start} + leadBlocks; }
    u64 DataStart() const { return TableStart() + tableBlocks; }
    u64 End() const { return DataStart() + dataBlocks; }

    /// Maps the data and table blocks around the `unusable` ones, and notes the socket's patches.
    Shortage Place(int dut, const BadBlockList& unusable, const SocketMaps& maps, Rules rules);
    /// The block that the table takes where none is bad; none when no entry is of group 0.
    std::optional<u32> FirstTableBlock() const;
    void DropPatches(int dut) { m_patches[dut].clear(); }
    bool IsPatched(int dut) const { return !m_patches[dut].empty(); }
    /// `main` is page `page` of the mapping table, counted from the table's start.
    void PatchTablePage(Bytes main, u64 page, int dut) const;

    u32 start;
    u32 leadBlocks;
    u32 groups;
    u32 entryCount;
    u32 dataBlocks;
    u32 firstReserved; ///< an entry
    u32 tableBytes;
    u32 tableBlocks = 1;
    HostArray<u32> entries; ///< at least as many as there are data blocks

private:
    struct Patch {
        u64 offset;
        u16 value;
    };

    /// For each group, the entry from which its next replacement is sought.
    using Cursors = std::vector<u32>;

    bool PlaceData(int dut, const BadBlockList& unusable, const SocketMaps& maps, Cursors& cursors, u64 tableRoom);
    bool PlaceTable(int dut, const BadBlockList& unusable, const SocketMaps& maps, u64 lowestEntry) const;
    bool NoteReplacement(int dut, u32 dataBlock, u32 entry, u64 tableRoom);

    PerDut<std::vector<Patch>> m_patches;
};

} // namespace mtk
