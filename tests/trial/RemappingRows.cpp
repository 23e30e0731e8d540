/*
 * Supplies trial rows for schemes that mostly keep a range at or near the device's top apart from
 * the data. Small set-ups stand in the rows as lambdas; BootBlock() serves two rows that differ in
 * page size, and relies on its caller to have set the geometry.
 */
#include "tests/trial/Trial.h"

namespace {

/// A DPS page in the first top block, whose record 0 names block 2, and a table page there.
void BootBlock(Job& job)
{
    // The first of the last four blocks: 32 - 4 = 28, which the rows repeat as {28, 4}. It is read
    // from the job, so the geometry must be final by now.
    const u32 boot = job.Geometry().blocks - 4;
    job.Patch(boot, 0, 0, {0xB1, 0xB1, 0x0D, 0x40}).Patch(boot, 0, 100, {1, 0, 0, 0, 2, 0, 0, 0});
    // Patching block 28 has made the shorter image grow by erased pages to that block's end.
    // Blocks 29 to 31 stay behind the image and would be deselected without this Select(). "BADT"
    // must go to the block that record 0 names.
    job.Patch(boot, 0, 152, {0, 0, 0, 0}).Patch(2, 0, 0, BytesOf("BADT")).Select(boot, 4);
}

const TrialRows rows = {
    {.id = 0x0B, .apart = {{108, 20}}},
    {.id = 0x10,
     .setUp = [](Job& job) { job.Select(107); },
     .readsOtherwise = "its read is not shifted back: each page of the copy holds the image's next page, and its last "
                       "logical block holds the image's first page and the table"},
    {.id = 0xD6, .apart = {{106, 22}}},
    {.id = 0xDE,
     .setUp =
         [](Job& job) {
             // The 10 reserved blocks are the row's {118, 10}, blocks 118 to 127; change both
             // together.
             job.Parameters({{"Lex: Manufactory ID", 0x20},
                             {"Lex: Device ID", 0xF1},
                             {"Lex: Number of Reserved blocks", 10},
                             {"Check BB Marker In DataFile", 0}});
         },
     .apart = {{118, 10}},
     .optional = {"Lex: Next Block of Reserved Area", "Lex: Data Swap Mode", "Max Error Bits Per Block",
                  "No Error Bits Area: Start Block", "No Error Bits Area: Num Blocks"},
     .rereadsItsTable = true},
    {.id = 0xDA, .setUp = [](Job& job) { job.Geometry(kSmallPageDevice); }, .apart = {{1002, 20}}},
    {.id = 0x7F, .setUp = [](Job& job) { job.Geometry(kSmallPageDevice); }, .apart = {{992, 32}}},
    {.id = 0xA9,
     .setUp = [](Job& job) { job.Geometry(kSmallPageDevice).Parameter("# of Allowable Bad Blocks in Boot Area", 5); },
     .apart = {{992, 32}}},
    {.id = 0x54, .setUp = [](Job& job) { job.Select(104, 4); }, .apart = {{124, 4}}},
    {.id = 0x86,
     .setUp = [](Job& job) { BootBlock(job.Geometry({.blocks = 32, .pagesPerBlock = 16, .maxBad = 8})); },
     .apart = {{28, 4}},
     .optional = {"Bad Block Marker Offset"}},
    {.id = 0xB1,
     .setUp =
         [](Job& job) {
             // Again 32 blocks, so the boot block is still 28; only the pages are larger.
             BootBlock(
                 job.Geometry({.blocks = 32, .pagesPerBlock = 16, .mainWords = 4096, .spareWords = 224, .maxBad = 8}));
         },
     .apart = {{28, 4}},
     .optional = {"Bad Block Marker Offset", "Special BB Mark Valid"}},
    {.id = 0xC5,
     .setUp =
         [](Job& job) {
             // The end is the last address, not one past it: 0 to 0x3FFFFF spans 0x400000, of
             // which the length 0x180000 takes three eighths.
             job.Parameters({{"SMP Partition Number", 1},
                             {"SMP Partition 1 Start", 0},
                             {"SMP Partition 1 End", 0x3FFFFF},
                             {"SMP Partition 1 Length", 0x180000}});
         },
     .apart = {{126, 2}},
     .optional = {"Bad Block Marker Offset"}},
};

} // namespace
