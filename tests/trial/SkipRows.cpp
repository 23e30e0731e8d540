#include "tests/trial/Trial.h"

namespace {

/// The logical block behind the 108 image blocks that 128 blocks with at most 20 bad ones have room for.
constexpr u32 kModeTableBlock = 108;

/// The least that has a zone.
void OneZone(Job& job)
{
    job.Geometry({.blocks = 1024, .pagesPerBlock = 32});
}

const TrialRows rows = {
    {0x62},
    {0x8A},
    {0xB0},
    {0xBA},
    {0x8B},
    {0xB5},
    {0xFB},
    {0x17},
    {.id = 0x6B, .setUp = [](Job& job) { job.Parameter("Blocks of Private Area", 10); }},
    {0xD1},
    {.id = 0x3C,
     .setUp = [](Job& job) { job.Parameter("Bad Block Marker Offset", 2); },
     .optional = {"Bad Block Mark Masks"}},
    {0x96},
    {0x92},
    {.id = 0x58, .setUp = [](Job& job) { job.PatternBlocks(16); }, .badArea = {10, 6}},
    {.id = 0x5E,
     .setUp =
         [](Job& job) {
             job.Parameter("Required good block area: Start block", 1);
             job.Parameter("Required good block area: Number of blocks", 3);
         }},
    {.id = 0x15, .setUp = OneZone, .optional = {"Bad Block Marker Offset"}},
    {.id = 0x36, .setUp = OneZone},
    {.id = 0x35, .setUp = [](Job& job) { job.Select(kModeTableBlock); }, .optional = {"device blocks offset"}},
    {.id = 0x48, .optional = {"device blocks offset"}},
    {.id = 0x27, .apart = {{0, 4}}},
    {0xA6},
    {.id = 0xF7, .optional = {"Special partition end block"}},
    {.id = 0xEE, .optional = {"BB: mark position"}},
    {.id = 0x5D,
     .setUp =
         [](Job& job) {
             job.PatternBlocks(16).Parameters({{"PMP: BootCode Parition MaxBB", 2},
                                               {"PMP: Tokens Parition MaxBB", 2},
                                               {"PMP: Tokens Parition Physical Block starts", 7},
                                               {"PMP: OS Image Parition Physical Block starts", 13}});
         },
     .apart = {{7, 6}}},
    {.id = 0xCB, .setUp = [](Job& job) { job.Parameter("Phoenix FileSystem Partition Length", 8); }, .apart = {{0, 8}}},
    {.id = 0x8C,
     .optional = {"BBM RB: Read Bad Blocks", "BBM RB: Move Read Blocks", "BBM RB: Read Chip Blocks From",
                  "BBM RB: Total Read Blocks", "BBM RB: BB Mark Style"},
     .dropsBlocks = "it copies block for block, and leaves out the bad ones",
     .socketsDepend = "a block that is bad in any socket gets no data in all of them",
     .rejectsNothing = "it judges no socket, however many bad blocks it has"},
};

} // namespace
