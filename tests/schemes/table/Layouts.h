#pragma once

// The parameters and images that the table schemes need.

#include "tests/support/Job.h"

namespace table_layouts {

constexpr u32 kNone = 0xFFFFFFFF;
constexpr sim::Geometry kLittle = {.blocks = 64, .pagesPerBlock = 16, .maxBad = 6};
constexpr sim::Geometry kLittleWide = {
    .blocks = 64, .pagesPerBlock = 16, .mainWords = 1024, .spareWords = 32, .busBits = 16, .maxBad = 6};

struct Range {
    u32 start = kNone, end = kNone, length = kNone;
};

/// Sets all sixteen "QMP" partitions; those not given are unused.
inline Job& Qmp(Job& job, std::vector<Range> partitions)
{
    partitions.resize(16);
    for (u32 n = 1; n <= 16; ++n) {
        const auto [start, end, length] = partitions[n - 1];
        const std::string name = Format("QMP Partition %d ", n);
        job.Parameters({{name + "Start", start}, {name + "End", end}, {name + "Length", length}});
        job.Parameter(name + "Attribute", kNone);
    }
    return job;
}

/// The same, each with its "Style".
inline Job& Styled(Job& job, const std::vector<std::pair<Range, u32>>& partitions)
{
    std::vector<Range> ranges;
    for (const auto& [range, style] : partitions) {
        ranges.push_back(range);
        job.Parameter(Format("QMP Partition %zu Style", ranges.size()), style);
    }
    return Qmp(job, ranges);
}

/// "ALG_MBBS" partitions. Their scheme's parity stands where the bad-block mark is looked for.
inline Job& Mbbs(Job& job, const std::vector<Range>& partitions)
{
    for (u32 n = 0; n < partitions.size(); ++n) {
        const auto [start, end, length] = partitions[n];
        const std::string name = Format("ALG_MBBS: Partition %d ", n);
        job.Parameters({{name + "Start", start}, {name + "Size", end - start + 1}, {name + "Length", length}});
    }
    return job.Parameter("Check BB Marker In DataFile", 0);
}

/// Marks page 0 of the image's last block as the place of the table.
inline Job& TableMarker(Job& job)
{
    return job.Patch(job.Geometry().blocks - 1, 0, 0, BytesOf("Bbt0\x01\xFF"));
}

} // namespace table_layouts
