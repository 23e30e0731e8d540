#include "bbm/Fields.h"
#include "tests/support/Job.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr u32 kFixed = 0x33, kLanguages = 0x41;
constexpr const char* kLanguageCount = "Voicemate2 - language cnt";
constexpr u32 kBlockData = 0x1000;

/// Nothing is selected but block 0, and the image is all patterns but for the erased `tables`.
Job VoicemateJob(u32 id, const std::vector<u32>& tables, u32 blocks = 2048)
{
    Job job(id);
    job.Geometry({.blocks = blocks, .pagesPerBlock = 8, .mainWords = 512, .spareWords = 16, .maxBad = 80});
    job.Parameter(kLanguageCount, 4).PatternBlocks(blocks).Deselect(1, blocks - 1);
    for (u32 block : tables) {
        for (u32 page = 0; page < 8; ++page)
            std::ranges::fill(job.ImagePage(block, page), 0xFF);
    }
    return job;
}

const std::vector<u32> kFixedTables = {79, 524, 525, 592, 922, 923, 990, 1320, 1321, 1388};

/// Bit by bit, as the target checks it.
u32 Hamming(ConstBytes bytes)
{
    u32 code = 0;
    for (u32 address = 0; address < 8 * bytes.size(); ++address) {
        if (!(bytes[address / 8] >> address % 8 & 1))
            continue;
        for (u32 bit = 0; 1u << bit < 8 * bytes.size(); ++bit)
            code ^= 1u << ((bit < 3 ? 16 + 2 * bit : 2 * (bit - 3)) + (address >> bit & 1));
    }
    return code;
}

std::vector<u32> BlocksAt(ConstBytes page, u32 offset, u32 end)
{
    std::vector<u32> blocks;
    for (PageReader reader(page); reader.At(offset).Position() + 4 <= end; offset += 4) {
        const u32 address = reader.Be32();
        if (address != 0xFFFFFFFF)
            blocks.push_back(address % kBlockData == 0 ? address / kBlockData : address);
    }
    return blocks;
}

void ExpectManagementPage(std::vector<u8> page, const std::vector<u32>& areas, const std::vector<u32>& regions,
                          const std::vector<u32>& bad)
{
    EXPECT_THAT(page, StartsWithBytes("Voicemate2"));
    EXPECT_THAT(BlocksAt(page, 10, 124), ElementsAreArray(areas));
    EXPECT_THAT(BlocksAt(page, 128, 252), ElementsAreArray(regions));
    EXPECT_THAT(BlocksAt(page, 256, 528), ElementsAreArray(bad));
    for (u32 half : {0, 128}) {
        const u32 stored = PageReader(page).At(half + 124).Be32();
        PageWriter(page).At(half + 124).Fill(0xFF, 4);
        EXPECT_EQ(stored, Hamming(ConstBytes(page).subspan(half, 128)));
    }
}

void PutAddress(Job& job, u32 block, u32 offset, u32 address)
{
    PageWriter(job.ImagePage(block, 7)).At(offset).Be32(address);
}

/// In the last page of two physical blocks.
void ExpectMoved(Job& job, int dut, u32 block, u32 eccBlock, u32 offset, u32 address)
{
    const std::vector<u8> table = job.Page(dut, block, 7), codes = job.Page(dut, eccBlock, 7);
    EXPECT_EQ(PageReader(table).At(offset).Be32(), address);
    EXPECT_EQ(PageReader(codes).At(offset).Be32(), Hamming(ConstBytes(table).subspan(offset, 4)));
}

TEST(Voicemate, ManagementPageNamesWhereTheAreasFell)
{
    ASSERT_EQ(Hamming(BytesOf("\x12\x34\x56\x78")), 0x1A0006u);
    const std::vector<u32> bad = {1, 66, 83, 193, 449, 525, 592, 594, 1718};
    const std::pair<u32, u32> places[] = {{1, 2},     {66, 68},   {78, 80},   {81, 86},   {82, 192},
                                          {193, 194}, {448, 448}, {449, 450}, {513, 513}, {528, 530},
                                          {591, 591}, {594, 596}, {921, 921}, {926, 926}, {1718, 1719}};
    Job job = VoicemateJob(kFixed, kFixedTables);
    job.BadBlocks(Dut2, bad);
    for (auto [logical, physical] : places)
        job.Select(logical);
    ASSERT_TRUE(job.ProgramAndVerify());

    for (auto [logical, physical] : places)
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, physical, logical));
    ExpectManagementPage(
        job.Page(Dut2, 0, 0), {2,  65, 67, 69, 69, 71, 71,  73,  73,  75,  75,  77,   77,
                               79, 79, 81, 84, 87, 87, 193, 194, 449, 450, 513, 1718, 2048},
        {526, 528, 592, 593, 595, 922, 922, 924, 990, 990, 991, 1320, 1320, 1322, 1388, 1388, 1389, 1718}, bad);
    EXPECT_EQ(job.Page(Dut2, 67, 0), job.Page(Dut2, 0, 0));
    EXPECT_EQ(job.Page(Dut1, 65, 0), job.Page(Dut1, 0, 0));
    EXPECT_THAT(job.Page(Dut1, 0, 0), HasBytesAt(74, "\x00\x04\xF0\x00\x00\x05\x20\x00"));
}

TEST(Voicemate, TablesFollowEachSocketsBlocks)
{
    Job job = VoicemateJob(kFixed, kFixedTables);
    job.BadBlocks(Dut3, {80, 200, 922}).Select(79, 2).Select(922, 4).Select(1388, 2);
    PutAddress(job, 79, 0, 0x051123);    // in block 81
    PutAddress(job, 923, 4, 0x12C456);   // in block 300
    PutAddress(job, 923, 524, 0x064008); // in the gap, and stored in a spare area
    PutAddress(job, 1388, 8, 0x39A010);  // in block 922
    ASSERT_TRUE(job.ProgramAndVerify());

    ExpectMoved(job, Dut3, 81, 82, 0, 0x053123);
    ExpectMoved(job, Dut3, 924, 926, 4, 0x12D456);
    ExpectMoved(job, Dut3, 1388, 1389, 8, 0x39B010);
    ExpectMoved(job, Dut1, 923, 925, 524, 0x0C0008);
    for (u32 unmoved : {79, 80, 922, 924, 1388, 1389})
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, unmoved, unmoved));
}

TEST(Voicemate, LanguageLayoutHasTwoTableRunsAndEndsInItsRegions)
{
    Job job = VoicemateJob(kLanguages, {80, 84, 456, 457, 524, 854, 855, 922, 1252, 1253, 1320, 1650, 1651, 1718});
    job.BadBlocks(Dut4, {65, 86, 385, 1653}).Select(80, 2).Select(84, 2).Select(128).Select(1650, 4).Select(2047);
    PutAddress(job, 80, 0, 0x000010);
    PutAddress(job, 84, 0, 0x056020);
    PutAddress(job, 1650, 0, 0x800000); // in the first block behind the device
    ASSERT_TRUE(job.ProgramAndVerify());

    ExpectManagementPage(job.Page(Dut4, 66, 0), {1,  65, 66, 67, 69, 69, 71, 71, 73,  73,  75,  75,  77, 77,
                                                 79, 79, 81, 81, 85, 87, 91, 91, 129, 129, 385, 386, 449},
                         {456,  458,  524,  524,  525,  854,  854,  856,  922,  922,  923,  1252,
                          1252, 1254, 1320, 1320, 1321, 1650, 1650, 1654, 1718, 1718, 1719, 2048},
                         {65, 86, 385, 1653});
    ExpectMoved(job, Dut4, 81, 82, 0, 0x053010);
    ExpectMoved(job, Dut4, 87, 88, 0, 0x059020);
    const std::pair<u32, u32> unchanged[] = {{128, 128}, {1650, 1650}, {1652, 1654}, {2047, 2047}};
    for (auto [logical, physical] : unchanged)
        EXPECT_TRUE(job.HoldsImageBlock(Dut4, physical, logical));
}

TEST(Voicemate, RejectsMoreBadBlocksThanThePageLists)
{
    Job job = VoicemateJob(kFixed, kFixedTables);
    job.BadRun(Dut1, 200, 64).BadRun(Dut2, 200, 65).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Too many bad blocks on Skt3, the management page lists only 64"));
    EXPECT_THAT(job.Page(Dut1, 0, 0), HasBytesAt(508, "\x00\x10\x70\x00\xFF"));

    // A larger page lists 200 at most.
    Job large(kFixed);
    large.Geometry({.blocks = 2048, .pagesPerBlock = 8, .maxBad = 250});
    large.BadRun(Dut1, 200, 200).BadRun(Dut2, 200, 201).PowerCycle();
    EXPECT_THAT(large.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(large, Logged("Too many bad blocks on Skt3, the management page lists only 200"));
}

TEST(Voicemate, RefusesWhatDoesNotFit)
{
    Job job = VoicemateJob(kFixed, kFixedTables);
    job.Description().workSpaceBlocks = 100;
    EXPECT_TRUE(job.PowerCycle());
    PutAddress(job, 524, 0, 0x800000);
    job.PowerCycle();
    EXPECT_THAT(job, EndedWithError(40));
    job.Description().workSpaceBlocks = 99;
    job.PowerCycle();
    EXPECT_THAT(job, EndedWithError(545));

    job.Parameter("Bad block handling type", kLanguages).Parameter(kLanguageCount, 5).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "at least 2439 blocks"));
    job.Parameter(kLanguageCount, 3).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "Parameter out of range: Voicemate2 - language cnt "));

    Job small(kFixed);
    small.PowerCycle();
    EXPECT_THAT(small, EndedWithError(553, "at least 2037 blocks"));
}

} // namespace
