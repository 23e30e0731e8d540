#pragma once

#include "schemes/table/TablePartitionScheme.h"

/// Partitions in ascending order, of which the last is the table area: its blocks stay in place, but for the device's
/// last logical block, which goes to the area's highest good block and is programmed ahead of the others. A programmed
/// device's bad blocks are read back from a main table in one of the last four blocks; its ECC is not checked.
///
/// A scheme adds its checks of the partitions, its selection, its table page and its lines for the event log.
class NfcTableScheme : public TablePartitionScheme {
public:
    using TablePartitionScheme::TablePartitionScheme;

    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* physical) override;
    int GetNumBlocksPreProg() override { return 1; }
    u32 GetPreProgBlock(u32 index, u32* physical) override;

    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return kSearchedBlocks; }
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, u16** data) override;
    int BB_GetBadBlockInfo(u8* badBlockInfo) override;

protected:
    static constexpr int kSearchedBlocks = 4;

    /// A page of the read-back, in the order in which its bytes stood before they were swapped for a 16-bit bus.
    struct FoundPage {
        int dut;
        int index;
        u32 block;
        ConstBytes bytes;
    };

    /// Error 553 for a partition, used or not, that cannot follow those in m_partitions.
    virtual void CheckPartition(const Partition& partition) const = 0;
    /// Selects the blocks of the table area that are programmed.
    virtual void SelectTableArea(const Partition& area) const = 0;
    virtual void LogPreProgram(u32 block) const = 0;
    virtual void LogSearch(int index) const = 0;
    /// The page's two-bit entries from block 0 on, with all good where it holds something else; none if it is no table.
    virtual std::optional<std::vector<u8>> TableIn(const FoundPage& page) const = 0;
    /// A table that calls its own block bad does not make it so. What it does instead depends on the debug level.
    virtual void OwnBlockMarked(const FoundPage& page) const = 0;

    void MapBlocks() override;
    void CheckOrder(const Partition& partition) const;
    void CheckNoOverlap(const Partition& partition) const;
    /// Whether the partitions select that table's block. The host's selection changes later on.
    bool PartitionsSelect(TableKind kind) const { return kind == kMainTable ? m_selectsMain : m_selectsMirror; }
    /// Logs the active sockets' partitions, and where each socket's bad blocks have gone.
    void PrintLayout() const;

    /// An absent parameter leaves the level as it is.
    void ReadDebugLevel() { alg_debug = Optional("Debug Messages in Eventlog", alg_debug); }
    u32 SearchedBlock(int index) const { return m_dev_blocks - kSearchedBlocks + index; }
    static bool HasMainSignature(ConstBytes page, u32 offset);
    void LogSignatureFound(const FoundPage& page) const;
    /// Selects or deselects the last block for erasing and programming.
    void EnableTableBlock(const FoundPage& page, bool enabled) const;

    SocketPages m_tablePages;
    u32 alg_debug = 0;
    /// The last partition is then one like the others.
    bool m_tablesInImage = false;

private:
    bool IsTableArea(u32 index) const { return !m_tablesInImage && index + 1 == max_partitions; }
    void SelectPartitions();
    SpecialBBMarkDescriptor BuildMark() const;
    void MapPartition(int dut, u32 index) override;
    void PrintPartitionTable(int dut, u32 index) const;
    void PrintMappedBlocks(int dut) const;
    void TakeBadBlocks(const FoundPage& page, ConstBytes table);

    u32 max_partitions = 0; ///< the number of the highest one that is used
    bool m_selectsMain = false;
    bool m_selectsMirror = false;

    // What the latest scan has found
    HostBuffer m_badBlockInfo;
    u8 m_dutsWithTable = 0;
    int m_lastTableIndex = -1;
};
