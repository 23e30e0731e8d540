/*
 * Pairs partition schemes with the set-up that each needs for the trial. The set-up functions
 * choose the device type before they lay partitions over it, since a change of type makes new
 * devices; WithUserMark() and MainAreaMark() build on TwoPartitions() and add parameters. Several
 * rows' block ranges follow from the numbers in their set-up, so the two have to change together.
 */
#include "tests/schemes/partition/Layouts.h"
#include "tests/trial/Trial.h"

namespace {

constexpr sim::Geometry kShortBlocks = {.blocks = 128, .pagesPerBlock = 16};

void TwoPartitions(Job& job)
{
    layout::Set(job.Geometry(kShortBlocks), {{0, 7, 5}, {8, 15, 4}});
}

void WithUserMark(Job& job)
{
    TwoPartitions(job);
    job.Parameters({{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 5}, {"Bad Block Mark Masks", 1}});
}

void ValidPages(Job& job)
{
    layout::Set(job.Geometry(kShortBlocks), {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 15, 6}});
    // 83 pages are five whole blocks of 16 and three pages of a sixth, so the last partition, with
    // its 6 blocks, ends in a partly used one.
    job.Parameter("QMP Partition 5 validpagecnt", 5 * 16 + 3);
}

void MainAreaMark(Job& job)
{
    TwoPartitions(job);
    // The scan at power-down would take the image's data for marks.
    job.Parameter("bad block detection", 1).Parameter("Check BB Marker In DataFile", 0);
}

// Does without kShortBlocks because the row's bad area, blocks 996 to 1003, would lie outside its
// 128 blocks.
void XorView(Job& job)
{
    layout::Set(job.Geometry(kServedDevice), {{0, 7, 5}, {8, 15, 4}});
}

/// The first partition has little room, so the trial's bad blocks lie behind it.
void ShortFirstPartition(Job& job)
{
    layout::Set(job.Geometry(kShortBlocks), {{0, 3, 4}, {4, 15, 8}});
}

void SpecialRange(Job& job)
{
    layout::Set(job.Geometry(kShortBlocks), {{0, 15, 12}});
    // Both ends belong to the range: 4 to 9 is six blocks, which the row gives as {4, 6}.
    job.Parameter("SWP: Special Range Start Block", 4).Parameter("SWP: Special Range End Block", 9);
}

void PairTable(Job& job)
{
    job.Geometry({.blocks = 128, .pagesPerBlock = 16, .mainWords = 4096, .spareWords = 128});
    layout::PairTable(job, 2, 110, 10, 16);
}

void Efs(Job& job)
{
    layout::Efs(job.Geometry(kShortBlocks), 6, 8, 12);
}

// The row's {6, 10} is the gap between the two: the first takes 6 blocks from block 0, the second
// starts at 16, which leaves blocks 6 to 15.
void Packed(Job& job)
{
    layout::Packed(job.Geometry(kShortBlocks), 0, 0, 6);
    layout::Packed(job, 1, 16, 6);
}

// The first two groups are full, five blocks in 0 to 4 and five in 5 to 9, so they have no room to
// shift; the third uses two of its six.
void Groups(Job& job)
{
    layout::Set(job.Geometry(kShortBlocks), {{0, 4, 5}, {5, 9, 5}, {10, 15, 2}});
}

// A range here is a first block and a count, while the layouts above give a first and a last
// block.
const TrialRows rows = {
    {.id = 0x06},
    {.id = 0x1A, .setUp = WithUserMark},
    {.id = 0x74, .setUp = TwoPartitions},
    {.id = 0x72, .setUp = TwoPartitions},
    {.id = 0x81, .setUp = TwoPartitions},
    {.id = 0x69, .setUp = TwoPartitions},
    {.id = 0xBE, .setUp = TwoPartitions},
    {.id = 0x88, .setUp = TwoPartitions},
    {.id = 0xD9, .setUp = TwoPartitions},
    {.id = 0xE7, .setUp = TwoPartitions},
    {.id = 0xDD, .setUp = ValidPages},
    {.id = 0x99, .setUp = TwoPartitions},
    {.id = 0xDB,
     .setUp = MainAreaMark,
     .optional = {"BBM location Page within Block", "BBM location Pages", "BBM location in Main Area",
                  "BBM bytes in Main Area"},
     .readsOtherwise =
         "with \"bad block detection\" 1 its scan looks for marks in the main area, where a written device "
         "holds the image's data, and the copy skips each block whose data looks like one: a read of a "
         "written device needs \"bad block detection\" 0"},
    {.id = 0x56, .setUp = XorView, .badArea = {996, 8}},
    {.id = 0x42, .setUp = WithUserMark},
    {.id = 0x78, .setUp = ShortFirstPartition, .apart = {{0, 4}}},
    {.id = 0x95, .setUp = ShortFirstPartition, .apart = {{0, 4}}},
    {.id = 0xD7, .setUp = SpecialRange, .apart = {{4, 6}}},
    {.id = 0xB7, .setUp = PairTable, .apart = {{0, 2}, {2, 8}, {112, 16}}},
    {.id = 0x73, .setUp = TwoPartitions, .optional = {"BB Mark position"}},
    {.id = 0xB6,
     .setUp = TwoPartitions,
     .badArea = {1, 6},
     .optional = {"BB Mark position"},
     .dropsBlocks = "partition 0 is written in place"},
    {.id = 0x09, .setUp = Efs, .apart = {{6, 6}}},
    {.id = 0x38, .setUp = Efs, .apart = {{6, 6}}},
    {.id = 0x2B, .setUp = Efs, .apart = {{6, 6}}},
    {.id = 0xD5, .setUp = Packed, .apart = {{6, 10}}},
    {.id = 0xF3,
     .setUp = Groups,
     .optional = {"ALG_MBBS: BBS 0 partition", "ALG_MBBS: BBS 1 partition"},
     .dropsBlocks = "the first two groups are written in place"},
};

} // namespace
