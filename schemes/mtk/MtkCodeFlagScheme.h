#pragma once

#include "schemes/mtk/MtkPartitionedScheme.h"

/// The first generation of partitioned layouts: sixteen partitions numbered from 1, of which the first without a code
/// flag is a file system of format 4. Its pages are measured in bus words, and no bytes are exchanged.
class MtkCodeFlagScheme : public MtkPartitionedScheme {
protected:
    static constexpr u32 kFlagBlockList = 1;

    explicit MtkCodeFlagScheme(const BB_SCHEME_PARAMS& params);

    /// The parameter "MTK Partition <index + 1> <field>".
    u32 PartitionParameter(u32 index, const char* field) const;
    /// Reads what a partition has beside its start, size and code flag. Returns the number of data blocks, in case the
    /// partition is the file system.
    virtual u32 ReadPartitionOptions(u32 index, Partition& partition) const = 0;
    void ReadPartitions();
    void SelectLayout();
    /// The logical block behind the last code partition.
    u64 CodeEnd() const { return CodePartitions().empty() ? m_FS_Start : CodePartitions().back().End(); }

private:
    void AdoptFileSystem(u32 index, u32 dataBlocks);
    int MapSocket(int dut) override;
    void TraceUnmapped(u32 logical, int dut) const override;

    std::array<u32, kMaxPartitions> m_codeFlags = {};
};
