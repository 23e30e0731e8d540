#pragma once

#include "tests/support/Job.h"

// Settings for 128-block devices, which the trial uses too.

/// The reserve is blocks 112 to 127; the unlocked area starts at block 10.
inline void SetUpXsr(Job& job)
{
    job.Parameters({{"Unlocked area: Start block", 10},
                    {"RBA area: Start block", 112},
                    {"RBA area: Number of blocks", 16},
                    {"UBA area: Start block", 0}});
}

inline void SetUpGbbm2(Job& job)
{
    SetUpXsr(job);
    job.Parameters({{"OS: Start block", 0}, {"OS: Number of blocks", 0}, {"LPCB location in image file", 0}});
    job.Select(112, 3);
}

inline void SetUpGbbm22(Job& job)
{
    SetUpXsr(job);
    job.Parameters({{"NumOfPartEntry", 1},
                    {"Partition 1 ID", 8},
                    {"Partition 1 Attribute", 0x22},
                    {"Partition 1 Start", 0x40000},
                    {"Partition 1 Length", 0x100000},
                    {"Partition Table Format start size", 1},
                    {"EPIAID", 0x11223344},
                    {"EPIASize", 7},
                    {"BootCode SizeBlock", 6}});
}

/// The reserve is blocks 106 to 127.
inline void SetUpWsp(Job& job)
{
    job.Parameters({{"Bad Block Table Size", 20}, {"Bit Mask Table Size", 16}});
}

/// One bank, two planes. The context area starts at block 16, the reserve at 24.
inline void SetUpPocketMory(Job& job)
{
    job.Geometry({.blocks = 128, .pagesPerBlock = 128});
    const u32 areas[7][3] = {{0, 0, 1}, {1, 3, 1}, {4, 11, 2}, {12, 15, 4}, {16, 23, 1}, {24, 31, 0}, {32, 127, 2}};
    for (int area = 0; area < 7; ++area) {
        const std::string name = "PocketMory " + std::to_string(area + 1);
        job.Parameter(name + " Start", areas[area][0]).Parameter(name + " End", areas[area][1]);
        job.Parameter(name + " Length", areas[area][2]).Parameter(name + " Option", area == 0 ? 0x10000 : 0);
    }
    job.PatternBlocks(16);
}

constexpr sim::Geometry kSmallPages128 = {.blocks = 128, .pagesPerBlock = 32, .mainWords = 512, .spareWords = 16};
constexpr sim::Geometry kWide128 = {.blocks = 128, .mainWords = 1024, .spareWords = 32, .busBits = 16};
