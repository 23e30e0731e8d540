#include "tests/schemes/table/Layouts.h"
#include "tests/trial/Trial.h"

namespace {

using namespace table_layouts;

/// Room for the trial's bad blocks in the first, and two blocks of data in the second.
constexpr Range kData = {0, 11, 8};
constexpr Range kMoreData = {12, 17, 2};

Job& Little(Job& job)
{
    return job.Geometry(kLittle).MaxBad(8).PatternBlocks(14);
}

const std::vector<std::string> kMarkAndDebug = {"Special BB Mark Valid", "Bad Block Marker Offset",
                                                "Debug Messages in Eventlog"};

const TrialRows rows = {
    {.id = 0xB8,
     .setUp =
         [](Job& job) {
             Qmp(Little(job), {kData, kMoreData});
         }},
    {.id = 0xA0,
     .setUp =
         [](Job& job) {
             Qmp(Little(job), {kData, kMoreData});
         }},
    {.id = 0xAD,
     .setUp =
         [](Job& job) {
             TableMarker(Qmp(Little(job), {kData, {60, 63, 4}}));
         },
     .optional = kMarkAndDebug,
     .rereadsItsTable = true},
    {.id = 0xDC,
     .setUp =
         [](Job& job) {
             Qmp(Little(job), {kData, {60, 63, 2}}).Parameter("BBT Enabled", 0);
         },
     .optional = kMarkAndDebug,
     .rereadsItsTable = true},
    {.id = 0xE3, .setUp = [](Job& job) { Little(job).SelectAll(); }},
    {.id = 0xF4,
     .setUp =
         [](Job& job) {
             Qmp(Little(job), {kData, kMoreData});
         }},
    {.id = 0xAE, .setUp = Little, .optional = kMarkAndDebug},
    {.id = 0xED,
     .setUp =
         [](Job& job) {
             Qmp(Little(job), {kData, kMoreData});
         }},
    {.id = 0xF9,
     .setUp =
         [](Job& job) {
             // With a version of its own a table that it finds is written back as it was.
             Mbbs(Little(job), {{0, 5, 6}, {6, 17, 8}}).Parameter("MBBS BCH4: BB-Table Init Version", 1);
         },
     .optional = {"ALG_MBBS: BBS 0 partition", "MBBS BCH4: Blocks Group for U-Boot", "BB-Table location",
                  "BB-Table reserved block number"},
     .rereadsItsTable = true,
     .dropsBlocks = "a bad block of the boot loader's groups is left out"},
    {.id = 0x9C,
     .setUp =
         [](Job& job) {
             Styled(Little(job), {{kData, 1}, {kMoreData, 1}, {{60, 63, 2}, 2}});
         },
     .optional = {"QMP Partition 1 maxBB"},
     .rereadsItsTable = true,
     .readsOtherwise = "a read stops with error 40 at the first block outside its partitions"},
};

} // namespace
