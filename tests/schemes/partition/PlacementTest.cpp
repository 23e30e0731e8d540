// Where the image's blocks land, which sockets are rejected, and which settings are refused.

#include "bbm/BadBlockMgr.h"
#include "tests/schemes/partition/Layouts.h"
#include "tests/support/Rig.h"

using layout::kNone;
using testing::ElementsAre;

namespace {

constexpr u32 kPages = 16;
constexpr sim::Geometry kTiny = {.blocks = 64, .pagesPerBlock = kPages};
constexpr u32 kImageBlocks = 24;

Job NewJob(u32 id, const layout::Parts& parts = {}, const sim::Geometry& geometry = kTiny)
{
    Job job(id);
    job.Geometry(geometry).PatternBlocks(kImageBlocks);
    layout::Set(job, parts);
    return job;
}

/// For each physical block, the image block that it holds.
using Placement = std::map<u32, u32>;

Placement Holdings(Job& job, int dut)
{
    const u32 imageBlocks = job.Image().size() / job.Geometry().BlockBytes();
    Placement placement;
    for (u32 physical : job.ProgrammedBlocks(dut)) {
        placement[physical] = kNone;
        const std::vector<u8> first = job.Page(dut, physical, 0);
        for (u32 logical = 0; logical < imageBlocks; ++logical) {
            if (std::ranges::equal(first, job.ImagePage(logical, 0)) && job.HoldsImageBlock(dut, physical, logical))
                placement[physical] = logical;
        }
    }
    return placement;
}

/// Image blocks from `logical` on, in these physical blocks.
struct Stretch {
    u32 logical;
    std::vector<u32> physical;
};

Placement Placed(const std::vector<Stretch>& stretches)
{
    Placement placement;
    for (auto [logical, blocks] : stretches) {
        for (u32 physical : blocks)
            placement[physical] = logical++;
    }
    return placement;
}

// The engine

class SkippingScheme : public testing::TestWithParam<u32> {};

INSTANTIATE_TEST_SUITE_P(Partition, SkippingScheme,
                         testing::Values(0x1A, 0x74, 0x72, 0x81, 0x69, 0xBE, 0x88, 0xD9, 0xE7, 0xDD, 0x99, 0xDB, 0x42,
                                         0xD7, 0x73),
                         [](const auto& info) { return Format("%02X", info.param); });

TEST_P(SkippingScheme, SkipsInsideEachPartitionAndRejectsOneBadBlockTooMany)
{
    Job job = NewJob(GetParam(), {{1, 5, 3}, {8, 13, 4}});
    job.BadBlocks(Dut1, {1, 2, 6, 7, 8, 12}).BadBlocks(Dut2, {9, 10, 13}).BadBlocks(Dut3, {4, 5, 14});
    job.ProgramAndVerify();

    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_TRUE(job.Rejected(Dut2));
    const bool saysSkt = GetParam() == 0x1A || GetParam() == 0xD9 || GetParam() == 0xE7 || GetParam() == 0xDB;
    EXPECT_THAT(job, Logged(saysSkt ? "Not enough blocks in partition 1 on SKT 3 \n"
                                    : "Not enough blocks in partition 1 on DUT3 \n"));
    EXPECT_EQ(Holdings(job, Dut1), Placed({{1, {3, 4, 5}}, {8, {9, 10, 11, 13}}}));
    EXPECT_EQ(Holdings(job, Dut3), Placed({{1, {1, 2, 3}}, {8, {8, 9, 10, 11}}}));
}

TEST_P(SkippingScheme, KeepsTheDataOfPartitionsThatOverlapOrAreOutOfOrder)
{
    // The second one ends in the first block of the third.
    Job job = NewJob(GetParam(), {{16, 20, 2}, {0, 6, 2}, {6, 10, 3}});
    ASSERT_TRUE(job.BadBlocks(Dut1, {1, 17}).ProgramAndVerify());
    EXPECT_EQ(Holdings(job, Dut1), Placed({{0, {0, 2}}, {6, {6, 7, 8}}, {16, {16, 18}}}));
}

TEST(Partition, ReadsTheDataBlocksBack)
{
    for (const sim::Geometry& geometry : {kTiny, kWideSmallPageDevice}) {
        Job job = NewJob(0x1A, {{0, 5, 3}, {8, 13, 4}}, geometry);
        ASSERT_TRUE(job.BadBlocks(Dut2, {1, 9}).ProgramAndVerify());
        ASSERT_TRUE(job.Read(Dut2));
        for (u32 block : {0, 1, 2, 8, 9, 10, 11}) {
            const std::span<const u8> page = job.ImagePage(block, 0);
            EXPECT_THAT(job.ReadBack(), HasBytesAt(block * geometry.BlockBytes(), {page.begin(), page.end()})) << block;
        }
    }
}

TEST(Partition, ReadsTheBlocksWithoutDataWhereTheirMapPoints)
{
    // What a read of the whole device puts where the image has no data, with one bad block: a partition's tail is
    // mapped on from its last good block, and a block outside every map is read at its own number.
    const struct {
        u32 id;
        layout::Parts parts;
        u32 bad;
        u32 copyBlock;
        std::optional<u32> imageBlock; ///< none: the bad block itself, all zeros
    } cases[] = {
        {0x1A, {{0, 7, 5}, {8, 15, 4}}, 5, 7, 8},
        {0x42, {{0, 7, 5}, {8, 15, 4}}, 2, 7, 8},
        {0xB6, {{0, 7, 5}, {8, 15, 4}}, 2, 2, {}},
        {0xF3, {{0, 4, 5}, {5, 9, 5}, {10, 15, 2}}, 3, 3, {}},
    };
    for (const auto& [id, parts, bad, copyBlock, imageBlock] : cases) {
        SCOPED_TRACE(Format("scheme 0x%02X", id));
        Job job = NewJob(id, parts);
        ASSERT_TRUE(job.BadBlocks(Dut2, {bad}).ProgramAndVerify());
        ASSERT_TRUE(job.Read(Dut2, kTiny.blocks));
        const std::vector<u8> page =
            imageBlock ? std::vector<u8>(job.ImagePage(*imageBlock, 0).begin(), job.ImagePage(*imageBlock, 0).end())
                       : std::vector<u8>(kTiny.PageBytes(), 0x00);
        EXPECT_THAT(job.ReadBack(), HasBytesAt(copyBlock * kTiny.BlockBytes(), page));
    }
}

TEST(Partition, SelectsByEachSchemesOwnRule)
{
    layout::Parts all;
    for (u32 index = 0; index < 16; ++index)
        all.push_back({index * 2, index * 2 + 1, 1});
    const layout::Parts two = {{2, 5, 2}, {8, 11, 2}};

    const struct {
        u32 id;
        layout::Parts parts;
        std::string selected; ///< from block 0 on; the last sign holds for the rest
    } cases[] = {
        {0x1A, two, "..#.....##."},
        {0x74, two, "..##....##."},
        {0x1A, {}, "###.#"},
        {0x69, {}, "###.#"},
        {0x74, {}, "."},
        {0x42, {}, "."},
        {0x1A, {{}, {8, 11, 2}}, "........##."},
        {0x1A, {{4, 5, 3}}, "....###."},
        {0x69, two, "..#.....##."},
        {0x1A, all, "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#."},
        {0x69, all, "#.#.#.#.#.#.#.#.#.#.#.#.#.#.#.#"},
        {0x95, two, "###.######..#"},
        {0x78, two, "#####.####..#"},
    };
    for (const auto& [id, parts, selected] : cases) {
        Job job = NewJob(id, parts);
        ASSERT_TRUE(job.SelectAll().Deselect(3).PowerCycle());
        std::string found;
        for (u32 block = 0; block < kTiny.blocks; ++block)
            found += job.IsSelected(block) ? '#' : '.';
        EXPECT_EQ(found, selected + std::string(kTiny.blocks - selected.size(), selected.back())) << std::hex << id;
    }
}

TEST(Partition, RefusesBadSettings)
{
    const struct {
        u32 id;
        layout::Parts parts;
        std::vector<std::pair<std::string, u32>> parameters;
        const char* text;
        u32 code = 553;
    } cases[] = {
        {0x1A, {{0, 64, 1}}, {}, "Partition End Address exceeds device size."},
        {0x1A, {{0, kNone, 1}}, {}, "assert failed: endPart<m_dev_blocks", 32},
        {0x1A, {{0x80000000, 5, 1}}, {}, "assert failed: logBlock>=0", 32},
        {0x74, {{65, 63, 0}}, {}, "Partition Start Address is invalid value."},
        {0x74, {{60, 63, 5}}, {}, "Partition Length is invalid value."},
        {0xDD, layout::Parts(5, {0, 1, 1}), {}, "Missing parameter: QMP Partition 5 validpagecnt"},
        {0x42, {{0, 64, 1}}, {}, "Partition End Address exceeds device size."},
        {0x42, layout::Parts(29, {0, 1, 1}), {}, "maximum of 28"},
        {0x95, layout::Parts(17, {0, 1, 1}), {}, "maximum of 16"},
        {0x78, {}, {}, "no boot partition"},
        // Refused before the partitions are read, of which there are too many.
        {0xD7,
         layout::Parts(29, {0, 1, 1}),
         {{"SWP: Special Range End Block", 3709}},
         "The special Range must have even number of blocks!"},
        {0x73, {}, {}, "Image Error: Number of Partitions set to 0."},
        {0x73, {{0, 1, 1}}, {{"QMP Max Partitions", kNone}}, "Missing parameter: QMP Partition 1 Start"},
        {0x73, {{0, 1, 1}}, {{"QMP Data Offset", kPages * 2048}}, "only supports data beginning at a block offset."},
        {0x09, {}, {{"EFS: Device Start block", 1022}}, "Device FS start is less than the Image FS start."},
        {0xF3, {{0, 3, 5}}, {}, "Partition size too small for data."},
        {0xF3, {{0, 3, 1}, {4, 7, 1}, {7, 9, 1}}, {}, "Partition overlap."},
        {0xF3, {{0, 3, 1}, {}, {8, 9, 1}}, {}, "Partition overlap."},
        {0xF3, {{0, 64, 1}}, {}, "Partition End Address exceeds device size."},
        {0xF3, {{0, 3, 1}, {60, 64, 1}}, {}, "Partition End Address exceeds device size."},
    };
    for (const auto& [id, parts, parameters, text, code] : cases) {
        Job job = NewJob(id, parts);
        job.Parameters(parameters).PowerCycle();
        EXPECT_THAT(job, EndedWithError(code, text)) << std::hex << id;
    }
}

// Pages that are left out

TEST(ValidPages, ProgramsOnePageMoreThanTheCountFromPartition5On)
{
    Job job = NewJob(0xDD, {{0, 0, 1}, {1, 1, 1}, {2, 2, 1}, {3, 3, 1}, {4, 7, 2}, {8, 11, 3}, {}, {12, 13, 1}});
    job.Parameter("QMP Partition 4 validpagecnt", 1).Parameter("QMP Partition 5 validpagecnt", kPages + 10);
    job.Parameter("QMP Partition 6 validpagecnt", 5).Parameter("QMP Partition 8 validpagecnt", 1);
    ASSERT_TRUE(job.BadBlocks(Dut1, {5}).ProgramAndVerify());

    for (u32 page = 0; page < kPages; ++page)
        EXPECT_EQ(job.IsErased(Dut1, 6, page), page > 10) << page;
    for (u32 block : {3, 4, 10, 12})
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, block, block));
}

TEST(Mlc, SendsNoErasedPageButVerifiesIt)
{
    Job job = NewJob(0x99, {{0, 5, 3}}, {.blocks = 64, .mainWords = 1024, .spareWords = 32, .busBits = 16});
    std::ranges::fill(job.ImagePage(1, 4), 0xFF);
    std::ranges::fill(job.ImagePage(1, 5), 0xFF);
    job.ImagePage(1, 5).back() = 0xFE;
    job.Plant(Dut1, {Fault::Program, 1, 4}).Plant(Dut2, {Fault::Flip, 1, 4, 10, 0xFF}).ProgramAndVerify();

    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Printed("Page Skip on Blk = 1, Page = 4\n"));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1, 1));
}

// The XOR view

TEST(XorView, SkipsAndCountsInTheTargetsOrder)
{
    // 128 MiB: logical 0 to 31 are physical 992 to 1023, and logical 32 on are physical 960 on.
    Job job = NewJob(0x56, {{29, 35, 5}}, kServedDevice);
    job.PatternBlocks(36).BadBlocks(Dut1, {30, 961, 1022}).BadBlocks(Dut2, {960, 963, 1021}).ProgramAndVerify();
    EXPECT_EQ(Holdings(job, Dut1), Placed({{29, {1021, 1023, 960, 962, 963}}}));
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 0 on DUT3"));
}

TEST(XorView, PutsLogicalBlock0WhereTheDevicesSizeSays)
{
    // A device that is too small to have the block keeps it at its logical number. One of 4 GiB, whose byte count does
    // not fit 32 bits, places it as one of 512 MiB does.
    for (auto [blocks, physical] : {std::pair{512u, 0u}, {1025, 0}, {2048, 2016}, {4096, 4064}, {32768, 4064}}) {
        Job job = NewJob(0x56, {{0, 1, 1}}, {.blocks = blocks});
        ASSERT_TRUE(job.Sockets({Dut1}).ProgramAndVerify());
        EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(physical)) << blocks;
    }
}

TEST(XorView, TakesNoBadBlockBeyond4GiBForOneInItsView)
{
    // On 8 GiB, physical 4064 is logical block 0. Block 32768 + 4064 lies 4 GiB above it, outside the view.
    Job job = NewJob(0x56, {{0, 3, 2}}, {.blocks = 65536});
    ASSERT_TRUE(job.PatternBlocks(2).Sockets({Dut1}).BadBlocks(Dut1, {32768 + 4064}).ProgramAndVerify());
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 4064, 0));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 4065, 1));
}

TEST(XorView, PlacesAPartitionThatStartsInItsViewBeyond4GiBToo)
{
    // No job's image reaches logical block 32768, so the scheme is asked itself. On 8 GiB logical block 0 is physical
    // 4064, and the view's XOR flips the block bits 0xFE0 throughout, also 4 GiB above it.
    constexpr u32 kBlocks = 65536;
    Rig rig;
    rig.job.device.geometry.blocks = kBlocks;
    rig.job.parameters["Bad block handling type"] = 0x56u;
    for (u32 number = 1; number <= 16; ++number) {
        const std::string name = Format("QMP Partition %u ", number);
        const layout::Part part = number == 1 ? layout::Part{0, 32770, 32770} : layout::Part{};
        rig.job.parameters[name + "Start"] = part.start;
        rig.job.parameters[name + "End"] = part.end;
        rig.job.parameters[name + "Length"] = part.length;
    }
    LM_Phapi::LMRegisterAPI(&rig.host);
    rig.host.ResetSelection();

    // Device and image blocks, pages, bad blocks allowed, main and spare words, host, bus bits, no die regions
    const BadBlockMgr::BB_SCHEME_PARAMS params = {kBlocks, kBlocks, 64, 20, 2048, 64, &rig.host, 8, 0, 0, 0, 0, 0};
    const std::unique_ptr<BadBlockMgr> scheme(BadBlockMgr::Construct(&params, nullptr));
    scheme->Initialize();
    scheme->NewDevicesNotify();
    // Logical 32769, bad in DUT 2 alone.
    scheme->ReportBadBlock(DutBit(Dut2), 32769 ^ 0xFE0);
    ASSERT_EQ(scheme->BadBlocksReadNotify(), 0);

    PerDut<u32> physical = {};
    // logical, DUTs 1, 3 and 4, DUT 2
    const std::array<u32, 3> cases[] = {
        {0, 4064, 4064}, {32767, 28703, 28703}, {32768, 36832, 36832}, {32769, 36833, 36834}};
    for (const auto& [logical, dut1, dut2] : cases) {
        scheme->BlockNumTranslate(logical, physical.data());
        EXPECT_THAT(physical, ElementsAre(dut1, dut2, dut1, dut1)) << logical;
    }
}

TEST(XorView, EndsAt512MiB)
{
    Job job = NewJob(0x56, {{4096, 4099, 4}}, {.blocks = 8192});
    job.BadBlocks(Dut1, {4097}).BadBlocks(Dut2, {4097 ^ 0xFE0}).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
}

// Partitions in pages

TEST(PagePartitions, RoundBoundsDownAndTheLengthUpButNotBeyondTheSize)
{
    Job job = NewJob(0x42, {{0, 0, 0}, {10, 12, 9}});
    layout::SetPart(job, "SMP", 1, {kPages + 3, 4 * kPages, 2 * kPages + 1});
    job.BadBlocks(Dut1, {2}).BadBlocks(Dut2, {2, 4}).BadBlocks(Dut3, {12}).ProgramAndVerify();
    EXPECT_EQ(Holdings(job, Dut1), Placed({{1, {1, 3, 4}}, {10, {10, 11, 12}}}));
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2, Dut3));
    EXPECT_THAT(job, Logged("SMP Partition 2 Length is cut from 9 to 3 blocks"));
}

TEST(PagePartitions, TheFirstPartitionsTailSlidesWithItsData)
{
    Job job = NewJob(0x95, {{0, 3, 2}, {6, 9, 2}});
    ASSERT_TRUE(job.PatternBlocks(11).Deselect(4).BadBlocks(Dut1, {1}).ProgramAndVerify());
    EXPECT_EQ(Holdings(job, Dut1), Placed({{0, {0, 2, 3, 4}}, {5, {5, 6, 7}}, {10, {10}}}));
}

TEST(PagePartitions, ALaterPartitionsTailLeavesTheNextOnesDataSelected)
{
    // The second partition ends in the first block of the third.
    Job job = NewJob(0x95, {{0, 3, 2}, {4, 6, 1}, {6, 9, 2}});
    ASSERT_TRUE(job.PatternBlocks(11).ProgramAndVerify());
    EXPECT_EQ(Holdings(job, Dut1), Placed({{0, {0, 1, 2, 3, 4}}, {6, {6, 7}}, {10, {10}}}));
}

TEST(BootCopies, FillTheBootPartitionButForOneSpareBlock)
{
    Job job = NewJob(0x78, {{0, 3, 1}, {4, 9, 2}});
    job.PatternBlocks(10).BadBlocks(Dut1, {1}).BadBlocks(Dut2, {1, 3}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_EQ(Holdings(job, Dut1), (Placement{{0, 0}, {2, 0}, {3, 0}, {4, 4}, {5, 5}}));
    EXPECT_EQ(Holdings(job, Dut3), (Placement{{0, 0}, {1, 0}, {2, 0}, {4, 4}, {5, 5}}));
}

TEST(BootCopies, GoBelowTheBootPartitionButNotIntoALaterPartitionsData)
{
    Job job = NewJob(0x78, {{3, 5, 1}, {5, 9, 2}, {1, 2, 1}});
    ASSERT_TRUE(job.PatternBlocks(10).ProgramAndVerify());
    EXPECT_EQ(Holdings(job, Dut1), (Placement{{0, 0}, {1, 1}, {3, 0}, {4, 0}, {5, 5}, {6, 6}}));
}

TEST(BootCopies, FollowTheImageThatAReadBrought)
{
    Job job = NewJob(0x78, {{0, 3, 1}});
    job.PatternBlocks(4).Sockets({Dut1}).Preload(Dut1, 0, 0, BytesOf("master")).KeepModule();
    ASSERT_TRUE(job.Read(Dut1));
    ASSERT_TRUE(job.Image(job.ReadBack()).NewDevices().ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 2, 0), StartsWithBytes("master\xFF"));
}

TEST(BootCopies, NeedABlockOfWorkSpace)
{
    Job job = NewJob(0x78, {{0, 3, 1}});
    job.Description().workSpaceBlocks = 0;
    job.PowerCycle();
    EXPECT_THAT(job, EndedWithError(545));
}

TEST(SpecialRange, SkipsWholePairsAndRejectsWhatTheyPushOut)
{
    Job job = NewJob(0xD7, {{0, 15, 11}});
    job.Parameter("SWP: Special Range Start Block", 4).Parameter("SWP: Special Range End Block", 7);
    job.BadBlocks(Dut1, {4, 5, 12}).BadBlocks(Dut2, {5, 6}).BadBlocks(Dut3, {1, 6}).BadBlocks(Dut4, {5, 6, 9});
    job.ProgramAndVerify();

    EXPECT_EQ(Holdings(job, Dut1), Placed({{0, {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 13}}}));
    EXPECT_EQ(Holdings(job, Dut2), Placed({{0, {0, 1, 2, 3, 8, 9, 10, 11, 12, 13, 14}}}));
    EXPECT_EQ(Holdings(job, Dut3), Placed({{0, {0, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13}}}));
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut4));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 0 on DUT1"));
}

// An image with a header

TEST(DataOffset, CountsBusWordsAndLeavesTheHeaderOut)
{
    Job job = NewJob(0x73, {{0, 9, 8}}, {.blocks = 64, .mainWords = 1024, .spareWords = 32, .busBits = 16});
    ASSERT_TRUE(job.Parameter("QMP Data Offset", 64 * 1056).BadBlocks(Dut1, {3}).ProgramAndVerify());
    EXPECT_EQ(Holdings(job, Dut1), Placed({{1, {0, 1, 2, 4, 5, 6, 7, 8}}}));
}

TEST(FirstPartitionInPlace, LeavesABadBlocksDataOutAlsoInBlankCheck)
{
    for (u32 offset : {0, 1}) {
        Job job = NewJob(0xB6, {{0, 4, 5}, {8, 12, 2}});
        job.Parameter("QMP Data Offset", offset * kPages * 2112).BadBlocks(Dut1, {2, 8});
        ASSERT_TRUE(job.Run({Operation::Blank, Operation::Program, Operation::Verify}));
        EXPECT_EQ(Holdings(job, Dut1), Placed({{offset, {0, 1}}, {offset + 3, {3, 4}}, {offset + 8, {9, 10}}}));
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, 2, offset + 2));
    }
}

TEST(FirstPartitionInPlace, NeedsBlock7OnlyWithFurtherPartitions)
{
    EXPECT_TRUE(NewJob(0xB6, {{0, 9, 10}, {}}).BadBlocks(Dut2, {7}).PowerCycle());

    Job job = NewJob(0xB6, {{}, {10, 12, 1}, {13, 15, 1}});
    job.BadBlocks(Dut2, {7}).PowerCycle();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job.EventLog(), testing::Contains("Block#7 is bad on DUT3 \n").Times(2));
}

// Boot code and a file system

Job EfsJob(u32 id, u32 bootSize, u32 imageStart, u32 deviceStart)
{
    Job job = NewJob(id);
    layout::Efs(job.PatternBlocks(9), bootSize, imageStart, deviceStart);
    return job;
}

TEST(Efs, StartsTheFileSystemAtItsOwnBlockAndJudgesByEachSchemesRule)
{
    const struct {
        u32 id;
        std::vector<int> failed;
        const char* line;
    } cases[] = {
        {0x09, {Dut2, Dut3}, "Device FS Start block is bad on DUT 3."},
        {0x38, {Dut3, Dut4}, "Reserved block array too small, need:5 blocks on DUT1 \n"},
        {0x2B, {Dut3}, "before the FS start on the device need:4 blocks of padding on DUT2 \n"},
    };
    for (const auto& [id, failed, line] : cases) {
        Job job = EfsJob(id, 4, 6, 8);
        job.BadBlocks(Dut1, {2, 5, 6, 9}).BadBlocks(Dut2, {8}).BadBlocks(Dut3, {1, 2, 3, 4, 8}).BadRun(Dut4, 30, 5);
        job.ProgramAndVerify();
        EXPECT_EQ(job.FailedDuts(), failed);
        EXPECT_THAT(job, Logged(line));
        EXPECT_EQ(Holdings(job, Dut1), Placed({{0, {0, 1, 3, 4}}, {6, {8, 10, 11}}}));
    }
}

TEST(Efs, DefaultsToBootCodeOf900BlocksAndAFileSystemFromBlock1023)
{
    Job job(0x09);
    job.SelectAll().BadBlocks(Dut2, {1023}).PowerCycle();
    EXPECT_TRUE(job.IsSelected(899));
    EXPECT_FALSE(job.IsSelected(900));
    EXPECT_FALSE(job.IsSelected(1022));
    EXPECT_TRUE(job.IsSelected(1023));
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Device FS Start block is bad on DUT 3."));
}

TEST(Efs, TakesAGapBlockThatReachesTheFileSystemOutOfTheErase)
{
    Job job = EfsJob(0x2B, 4, 6, 8);
    ASSERT_TRUE(job.BadBlocks(Dut1, {2, 5, 6}).PowerCycle());
    EXPECT_TRUE(job.IsSelected(4, BlockMap::Erase));
    EXPECT_FALSE(job.IsSelected(5, BlockMap::Erase));
}

TEST(Efs, ContinuesBehindBootCodeThatPassesTheImagesStart)
{
    Job job = EfsJob(0x09, 7, 5, 10);
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(Holdings(job, Dut1), Placed({{0, {0, 1, 2, 3, 4, 5, 6, 10, 11}}}));
}

TEST(Efs, RejectsASocketWhoseSelectedBlocksLeaveTheDevice)
{
    Job job = EfsJob(0x09, 4, 6, 61);
    job.BadBlocks(Dut2, {62}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_TRUE(job.Rejected(Dut2));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 63, 8));
}

TEST(Efs, ReadsAGapBlockAtItsOwnNumber)
{
    // Bad block 5 moves boot block 5 into block 6, the first of the gap.
    Job job(0x09);
    layout::Efs(job.Geometry(kTiny).PatternBlocks(16), 6, 8, 12);
    ASSERT_TRUE(job.BadBlocks(Dut2, {5}).ProgramAndVerify());
    ASSERT_TRUE(job.Read(Dut2));
    const std::span<const u8> boot5 = job.ImagePage(5, 0);
    EXPECT_THAT(job.ReadBack(), HasBytesAt(6 * kTiny.BlockBytes(), {boot5.begin(), boot5.end()}));
    EXPECT_THAT(job.ReadBack(), IsFilled(7 * kTiny.BlockBytes(), kTiny.BlockBytes()));
}

TEST(HostsStop, EndsThePowerUpOnlyInTheEfsSchemes)
{
    const struct {
        u32 id;
        layout::Parts parts;
        std::vector<u32> bad;
    } goOn[] = {
        {0x42, {{1, 5, 3}}, {1, 2, 3}},       {0xD7, {{1, 5, 3}}, {1, 2, 3}},
        {0x73, {{1, 5, 3}}, {1, 2, 3}},       {0xB6, {{1, 5, 3}, {8, 9, 1}}, {7}},
        {0xF3, {{1, 5, 3}}, {1, 2, 3, 4, 5}}, {0xF3, {{1, 5, 3}, {6, 7, 1}, {8, 9, 1}}, {8, 9}},
    };
    for (const auto& [id, parts, bad] : goOn) {
        Job job = NewJob(id, parts);
        job.Description().stopAtFirstFailure = true;
        job.BadBlocks(Dut2, bad).PowerCycle();
        EXPECT_EQ(job.ErrorCode(), 0u) << std::hex << id;
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2)) << std::hex << id;
    }

    // Too little padding, and a file system that leaves the device.
    for (auto [id, deviceStart, bad] : {std::tuple{0x09u, 8u, std::vector<u32>{1, 2, 3, 4, 5}},
                                        {0x38, 8, {1, 2, 3, 4, 5}},
                                        {0x2B, 8, {1, 2, 3, 4, 5}},
                                        {0x09, 61, {62}}}) {
        Job job = EfsJob(id, 4, 6, deviceStart);
        job.Description().stopAtFirstFailure = true;
        job.BadBlocks(Dut2, bad).PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, "unexpected number or position of bad blocks see eventlog"))
            << std::hex << id;
    }
}

// An image without padding

TEST(PackedImage, ShiftsEveryPartitionByTheBadBlocksBelowIt)
{
    Job job = NewJob(0xD5);
    layout::Packed(job, 0, 0, 2);
    layout::Packed(job, 31, 8, 3);
    // An unused partition, of one block and nearly a second.
    job.Parameter("Partition 1 Data Size", 2 * kPages * 2048 - 1);
    ASSERT_TRUE(job.BadBlocks(Dut1, {1}).ProgramAndVerify());
    EXPECT_EQ(Holdings(job, Dut1), Placed({{0, {0, 2}}, {3, {9, 10, 11}}}));
    EXPECT_THAT(job, Logged("Partition #31: PhyStartBlock#8, DataStartBlock#3, DataBlocks#3\n"));

    job.Read(Dut1);
    EXPECT_THAT(job, EndedWithError(40));
    EXPECT_THAT(job, Printed("blk = #2, doesn't belongs to any partition!"));
}

TEST(PackedImage, ReadsBackARunThatEndsWithTheData)
{
    Job job = NewJob(0xD5);
    layout::Packed(job, 0, 0, 2);
    layout::Packed(job, 1, 8, 3);
    ASSERT_TRUE(job.BadBlocks(Dut1, {1}).ProgramAndVerify());
    ASSERT_TRUE(job.Read(Dut1, 5));
    for (u32 block = 0; block < 5; ++block) {
        const std::span<const u8> page = job.ImagePage(block, 0);
        EXPECT_THAT(job.ReadBack(), HasBytesAt(block * kTiny.BlockBytes(), {page.begin(), page.end()})) << block;
    }
    job.Read(Dut1, 6);
    EXPECT_THAT(job, EndedWithError(40));
}

TEST(PackedImage, EndsTheJobWhenASocketStillInPlayLeavesTheDevice)
{
    Job job = NewJob(0xD5);
    layout::Packed(job, 0, 62, 2);
    job.BadBlocks(Dut1, {0}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));

    job.NewDevices().BadBlocks(Dut1, {5}).ProgramAndVerify();
    EXPECT_THAT(job, EndedWithError(40));
}

// Three groups

TEST(Groups, DropABlockDropAPairAndSkip)
{
    Job job = NewJob(0xF3, {{0, 3, 4}, {4, 8, 5}, {10, 13, 2}});
    job.BadBlocks(Dut1, {2, 7, 9, 10}).BadBlocks(Dut2, {5, 6, 8}).BadBlocks(Dut3, {10, 11, 12});
    job.Run({Operation::Blank, Operation::Program, Operation::Verify});

    EXPECT_EQ(Holdings(job, Dut1), Placed({{0, {0, 1}}, {3, {3, 4, 5}}, {8, {8}}, {10, {11, 12}}}));
    EXPECT_EQ(Holdings(job, Dut4), Placed({{0, {0, 1, 2, 3, 4, 5, 6, 7, 8}}, {10, {10, 11}}}));
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2, Dut3));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 1 on SKT 3 \n"));
    EXPECT_THAT(job, Logged("Not enough blocks in partition 2 on SKT 2 \n"));
}

TEST(Groups, LetPartition1StartInsidePartition0)
{
    Job job = NewJob(0xF3, {{0, 5, 2}, {4, 9, 2}});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_EQ(Holdings(job, Dut1), Placed({{0, {0, 1}}, {4, {4, 5}}}));
}

TEST(Groups, HaveBoundariesThatAreCappedAndNeedNotIncrease)
{
    for (auto [second, blocks] : {std::pair{0u, std::vector<u32>{0, 4, 6, 7}}, {kNone, {0, 4, 6}}}) {
        Job job = NewJob(0xF3, {{0, 3, 1}, {4, 8, 3}});
        job.Parameter("ALG_MBBS: BBS 0 partition", kNone).Parameter("ALG_MBBS: BBS 1 partition", second);
        ASSERT_TRUE(job.BadBlocks(Dut1, {5}).ProgramAndVerify());
        EXPECT_EQ(job.ProgrammedBlocks(Dut1), blocks);
    }
}

} // namespace
