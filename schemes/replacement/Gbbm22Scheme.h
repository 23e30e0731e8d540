#pragma once

#include "schemes/replacement/XsrScheme.h"

/// GBBM 2.2: four low and two top PCB blocks, and in the LPCB a partition table made from numbered parameters.
class Gbbm22Scheme : public XsrScheme {
public:
    int PCBBufferGenerate() override;
    int CalculateReplacementBlks() override;

protected:
    struct PartitionEntry {
        u32 id = 0;
        u32 attribute = 0;
        u32 start = 0;
        u32 length = 0;
    };

    /// What the GBBM 2.2 schemes differ in.
    struct Variant {
        u32 lockedHeaderNames;
        Kind lastKind;
        u32 tableVersion = 0x00011000;
        bool tableMayCountBytes = false; ///< "Partition Table Format start size" tells whether it does
        u32 mapSectors = 1;
        u32 bootBlocks = 0;
    };

    /// So many fill the sector.
    static constexpr u32 kMaxPartitions = 31;

    Gbbm22Scheme(const BB_SCHEME_PARAMS& params, const Variant& variant);

    /// Reads entries 1 to `count`, all required.
    void ReadPartitions(u32 count);
    /// Reads entries from 1 on, up to the first that lacks a parameter.
    void ReadPartitionsWhilePresent();
    /// Selects the PCB indexes, and the RBA's first blocks, which are the same when the data reaches the RBA.
    void SelectPcbsAndCommit() const;

    void WriteStructure(int dut, Kind kind, Bytes main) const override;

    /// As the user gave them.
    std::vector<PartitionEntry> m_partitions;

private:
    std::optional<PartitionEntry> ReadPartition(u32 number, bool required) const;

    const Variant m_variant;
    /// What a partition's start and length are divided by to give blocks.
    u32 m_unitsPerBlock = 1;
};
