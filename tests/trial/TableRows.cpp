#include "tests/schemes/table/Layouts.h"
#include "tests/trial/Trial.h"

namespace {

using namespace table_layouts;

/// Room for the trial's bad blocks in the first, and two blocks of data in the second.
constexpr Range kData = {0, 11, 8};
constexpr Range kMoreData = {12, 17, 2};

// The areas that the schemes keep apart on the trial's 64 blocks with "BB: max allowed" 8.
constexpr sim::BlockRange kMoreDataBlocks = {12, 6};
constexpr sim::BlockRange kTopFour = {60, 4};
constexpr sim::BlockRange kReserve = {56, 8};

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
         },
     .apart = {kTopFour}},
    {.id = 0xA0,
     .setUp =
         [](Job& job) {
             Qmp(Little(job), {kData, kMoreData});
         },
     // Its table partition.
     .apart = {kMoreDataBlocks}},
    {.id = 0xAD,
     .setUp =
         [](Job& job) {
             TableMarker(Qmp(Little(job), {kData, {60, 63, 4}}));
         },
     .apart = {kTopFour},
     .optional = kMarkAndDebug,
     .rereadsItsTable = true},
    {.id = 0xDC,
     .setUp =
         [](Job& job) {
             Qmp(Little(job), {kData, {60, 63, 2}}).Parameter("BBT Enabled", 0);
         },
     .apart = {kTopFour},
     .optional = kMarkAndDebug,
     .rereadsItsTable = true},
    // The tables go to the two highest good blocks of the reserve.
    {.id = 0xE3, .setUp = [](Job& job) { Little(job).SelectAll(); }, .apart = {kReserve}},
    {.id = 0xF4,
     .setUp =
         [](Job& job) {
             Qmp(Little(job), {kData, kMoreData});
         },
     .apart = {kReserve}},
    // The replacements from block 51 up, and the tables in the five highest good blocks.
    {.id = 0xAE, .setUp = Little, .apart = {{51, 5}, kReserve}, .optional = kMarkAndDebug},
    {.id = 0xED,
     .setUp =
         [](Job& job) {
             Qmp(Little(job), {kData, kMoreData});
         },
     // Block 0 holds the list.
     .apart = {{0, 1}}},
    {.id = 0xF9,
     .setUp =
         [](Job& job) {
             // With a version of its own a table that it finds is written back as it was.
             Mbbs(Little(job), {{0, 5, 6}, {6, 17, 8}}).Parameter("MBBS BCH4: BB-Table Init Version", 1);
         },
     // The boot loader's groups, and the table's candidates.
     .apart = {{0, 6}, kTopFour},
     .optional = {"ALG_MBBS: BBS 0 partition", "MBBS BCH4: Blocks Group for U-Boot", "BB-Table location",
                  "BB-Table reserved block number"},
     .rereadsItsTable = true,
     .dropsBlocks = "a bad block of the boot loader's groups is left out"},
    {.id = 0x9C,
     .setUp =
         [](Job& job) {
             Styled(Little(job), {{kData, 1}, {kMoreData, 1}, {{60, 63, 2}, 2}});
         },
     .apart = {kTopFour},
     .optional = {"QMP Partition 1 maxBB"},
     .rereadsItsTable = true,
     .readsOtherwise = "image blocks 8 to 11 lie in no partition's data, and the translation of a block outside every "
                       "partition is error 40: a read of the image area stops there"},
};

} // namespace
