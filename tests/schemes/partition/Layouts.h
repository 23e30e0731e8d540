#pragma once

#include "host/Errors.h"
#include "tests/support/Job.h"

/// Sets the partition parameters of each kind of scheme from one description, in blocks.
namespace layout {

constexpr u32 kNone = 0xFFFFFFFF;

struct Part {
    u32 start = kNone;
    u32 end = kNone;
    u32 length = kNone;
};

using Parts = std::vector<Part>;

inline void SetPart(Job& job, const char* prefix, u32 number, const Part& part)
{
    const std::string name = Format("%s Partition %u ", prefix, number);
    job.Parameters({{name + "Start", part.start}, {name + "End", part.end}, {name + "Length", part.length}});
}

inline void Sixteen(Job& job, Parts parts, const char* prefix)
{
    parts.resize(16);
    for (u32 index = 0; index < parts.size(); ++index)
        SetPart(job, prefix, index + 1, parts[index]);
}

inline void InPages(Job& job, const Parts& parts)
{
    const u32 pages = job.Geometry().pagesPerBlock;
    u32 number = 0;
    for (const Part& part : parts)
        SetPart(job, "SMP", ++number, {part.start * pages, (part.end + 1) * pages - 1, part.length * pages});
    job.Parameter("SMP Partition Number", number);
}

inline void Counted(Job& job, const Parts& parts)
{
    u32 number = 0;
    for (const Part& part : parts)
        SetPart(job, "QMP", number++, part);
    job.Parameter("QMP Max Partitions", number).Parameter("QMP Data Offset", 0);
}

inline void Grouped(Job& job, const Parts& parts)
{
    for (u32 index = 0; index < parts.size(); ++index) {
        const auto [start, end, length] = parts[index];
        const std::string name = Format("ALG_MBBS: Partition %u ", index);
        if (start != kNone)
            job.Parameters({{name + "Start", start}, {name + "Length", length}, {name + "Size", end - start + 1}});
    }
}

/// In the form that the job's scheme reads.
inline void Set(Job& job, const Parts& parts)
{
    const u32 id = std::get<u32>(job.Description().parameters.at("Bad block handling type"));
    if (id == 0x42 || id == 0x78 || id == 0x95 || id == 0xD7)
        InPages(job, parts);
    else if (id == 0x73 || id == 0xB6)
        Counted(job, parts);
    else if (id == 0xF3)
        Grouped(job, parts);
    else
        Sixteen(job, parts, id == 0x88 ? "IMP" : "QMP");
}

inline void Efs(Job& job, u32 bootSize, u32 imageStart, u32 deviceStart)
{
    job.Parameters({{"EFS: Boot/Code Partition Size", bootSize},
                    {"EFS: Image Start block", imageStart},
                    {"EFS: Device Start block", deviceStart}});
}

inline void PairTable(Job& job, u32 start, u32 length, u32 dataStart, u32 freeBlocks)
{
    job.Parameters({{"SPWT:Table Partition Start Block", start},
                    {"SPWT:Table Partition Block Number", length},
                    {"SPWT:Data Partition Start Block", dataStart},
                    {"SPWT:Free Block Numer", freeBlocks}});
}

/// A partition of the image that has no padding between its partitions.
inline void Packed(Job& job, u32 index, u32 physicalStart, u32 dataBlocks)
{
    const sim::Geometry& geometry = job.Geometry();
    const u32 blockBytes = geometry.pagesPerBlock * geometry.mainWords * geometry.busBits / 8;
    job.Parameter(Format("Partition %u Physical Start", index), physicalStart * blockBytes)
        .Parameter(Format("Partition %u Data Size", index), dataBlocks * blockBytes);
}

} // namespace layout
