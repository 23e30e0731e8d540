#include "tests/schemes/replacement/Settings.h"
#include "tests/trial/Trial.h"

namespace {

// The XSR schemes keep apart the locked area below block 10, the unlocked area up to the RBA, and the RBA from block
// 112, whose first good block is the first PCB.
const std::vector<sim::BlockRange> kXsrAreas = {{0, 10}, {10, 102}, {112, 1}, {112, 16}};

const TrialRows rows = {
    {.id = 0x21, .setUp = [](Job& job) { SetUpGbbm2(job.Geometry(kSmallPages128)); }, .apart = kXsrAreas},
    {.id = 0x1C, .setUp = SetUpGbbm2, .apart = kXsrAreas},
    {.id = 0x5F, .setUp = SetUpGbbm22, .apart = kXsrAreas},
    {.id = 0x70, .setUp = SetUpGbbm22, .apart = kXsrAreas},
    {.id = 0x4D, .setUp = SetUpGbbm22, .apart = kXsrAreas},
    // Its locked area starts behind the boot area, whose padding the run of bad blocks takes already.
    {.id = 0xAC, .setUp = SetUpGbbm22, .apart = {{8, 2}, {10, 102}, {112, 1}, {112, 16}}},
    // The reserve from block 106, its first block the first replacement.
    {.id = 0x94, .setUp = SetUpWsp, .apart = {{106, 1}, {106, 22}}},
    // The TOC, the pairs, the context area and its first block, the reserve and the last data area.
    {.id = 0x6F,
     .setUp = SetUpPocketMory,
     .badArea = {12, 4},
     .apart = {{1, 3}, {4, 8}, {16, 1}, {16, 8}, {24, 8}, {32, 96}}},
};

} // namespace
