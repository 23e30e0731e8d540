/*
 * Programs whole simulated devices with boot ROM schemes that replace bad blocks through a map,
 * and checks what the target would find. A Job is made with the number of a scheme, given
 * geometry, parameters and bad blocks, and then run. The tests read the map pages back and compare
 * them with expected entries, with codes calculated independently, and with the places where image
 * blocks must have gone. Where a socket cannot be served, they expect it alone to be rejected; a
 * setting that can serve no socket ends the whole job with an error.
 */
#include "ecc/Crc.h"
#include "tests/schemes/bootrom/Reference.h"

using namespace testing;

namespace {

// Map entries are words that describe the reserve from the top of the device down. An unused block
// is kFree, a bad one kBad, one that holds the map kMap, and a replacement is kFor with the number
// of the block it stands for.
constexpr u32 kFree = 0xFFFFFFFF, kBad = 0x7FFFFFFE, kMap = 0x7FFFFFFF, kFor = 0x80000000;
constexpr const char* kLimit = "BB: max allowed";
constexpr const char* kMarkCheck = "Check BB Marker In DataFile";
constexpr const char* kFirstStart = "TI Parition: 1st Image Start Block";
constexpr const char* kSecondStart = "TI Partition: 2nd Image Start Block";
constexpr const char* kFsStart = "TI Partition: FS Image Start Block";
constexpr const char* kFirstSize = "TI Partition: 1st Image Code Size (blocks)";
constexpr const char* kSecondSize = "TI Partition: 2nd Image Code Size (blocks)";

std::vector<u32> Entries(Job& job, int dut, u32 block, u32 count)
{
    // The entries follow a header of 32 bytes. The block passed in must be one that holds the map,
    // and entry i tells of the i-th block below the last one.
    return WordsAt(TargetPage(job, dut, block, 0), 32, count);
}

void ExpectOnlyRejected(Job& job, int dut, const char* line)
{
    // The run as a whole reports failure, but the exact list of failed DUTs shows that the other
    // sockets were served.
    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(dut));
    EXPECT_TRUE(job.Rejected(dut));
    EXPECT_THAT(job, Logged(line));
}

TEST(BlockMap, WritesBothCopiesAndReplacesAroundThem)
{
    for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
        Job job(0x4C);
        job.Geometry(geometry).BadBlocks(Dut2, {3, 10, 1019, 1022});
        ASSERT_TRUE(job.ProgramAndVerify());

        // Bytes 8 to 11 are 1000 with the top bit set, and bytes 26 to 29 hold 24 twice, the size
        // of the reserve. The log agrees: 1000 blocks of 64 pages of 2112 bytes are 135168000
        // bytes.
        Buffer page = TargetPage(job, Dut1, 1022, 0);
        EXPECT_THAT(page, StartsWithBytes("\xDB\xC0\x95\x77\x7A\x5C\xF7\x2C\xE8\x03\x00\x80\x11\x80\x00\x00"
                                          "\xE8\x03\x00\x80\x11\x80\x00\x08\xFF\xFF\x18\x80\x18\x80\xFF\xFF"
                                          "\xFF\xFF\xFF\x7F\xFF\xFF\xFF\x7F"));
        // 32 bytes of header and two entries end at 40; up to the end of the spare area the page
        // stays erased.
        EXPECT_THAT(page, IsFilled(40, 2112 - 40));
        // The two copies differ only here: the lower block has zeros in these two bytes, the upper
        // one leaves them erased.
        page[14] = page[15] = 0xFF;
        EXPECT_EQ(TargetPage(job, Dut1, 1023, 0), page);
        EXPECT_TRUE(job.IsErased(Dut1, 1023, 1));

        // Block 1023 replaces 3, 1022 is bad, 1021 and 1020 hold the map, 1019 is bad and 1018
        // replaces 10.
        EXPECT_THAT(Entries(job, Dut2, 1020, 7), ElementsAre(kFor | 3, kBad, kMap, kMap, kBad, kFor | 10, kFree));
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, 1023, 3));
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, 1018, 10));
        EXPECT_THAT(job, Logged("RBA area bad blocks - Skt:1 Index:4"));
        EXPECT_THAT(job, Logged("Max user data size = 135168000 bytes"));
        ASSERT_TRUE(job.Read(Dut2));
        EXPECT_TRUE(std::equal(job.Image().begin(), job.Image().end(), job.ReadBack().begin()));
    }
}

TEST(BlockMap, AWideDeviceIsBadOnlyWithBothMarks)
{
    Job job(0x4C);
    // Block 500 has both marks and gets an entry. Block 600 has just one and counts as good.
    job.Geometry(kWideDevice).Mark(Dut1, 500, 0, 2049).Mark(Dut1, 500, 0, 2053).Mark(Dut1, 600, 0, 2049);
    ASSERT_TRUE(job.Program());
    EXPECT_THAT(Entries(job, Dut1, 1022, 4), ElementsAre(kMap, kMap, kFor | 500, kFree));
}

TEST(BlockMap, AFullReserveIsAcceptedAndOneMoreEndsThePowerUp)
{
    Job job(0x4C);
    // The reserve has 24 blocks and the map takes 2, so 22 bad blocks fill it and the last entry
    // is used. The limit of 3 does not reduce this. One more bad block would need 23 replacements.
    ASSERT_TRUE(job.Parameter(kLimit, 3).BadRun(Dut1, 1, 22).ProgramAndVerify());
    EXPECT_EQ(Entries(job, Dut1, 1022, 24).back(), kFor | 22);

    EXPECT_FALSE(job.NewDevices().BadRun(Dut1, 1, 23).PowerCycle());
    EXPECT_THAT(job, Logged("Reserved block array too small, need:23 blocks on DUT1 "));
    EXPECT_THAT(job, EndedWithError(553, "BlockMapGenerate found too many blocks!"));
}

TEST(BlockMap, ThePairNeverTakesTheLowestReserveBlockUnlessThereAreOnlyTwo)
{
    Job job(0x4C);
    // 255 and 253 are good but have bad neighbours, so no pair is found above 252, and the lowest
    // block of the reserve may not complete one further down.
    ExpectOnlyRejected(job.Blocks(256).BadBlocks(Dut3, {252, 254}), Dut3, "No two adjacent good blocks");

    ASSERT_TRUE(job.Blocks(100).NewDevices().ProgramAndVerify());
    // Here the map needs both blocks of the reserve. The place of the two entries, bytes 32 to 39,
    // stays erased.
    EXPECT_THAT(job.Page(Dut1, 98, 0), AllOf(StartsWithBytes("\xDB\xC0"), IsFilled(32, 8)));
}

TEST(BlockMap, AReserveLongerThanThePageIsUsedOnlyAsFarAsThePageGoes)
{
    for (u32 id : {0x4C, 0x8D}) {
        Job job(id);
        job.Geometry({.blocks = 8192, .pagesPerBlock = 32, .mainWords = 512, .spareWords = 16, .maxBad = 192});
        job.BadBlocks(Dut1, {8001});
        // A page of 512 bytes holds (512 - 32) / 4 = 120 entries. Every second block among them is
        // bad, so no two neighbours are left for the map within reach of the table.
        for (u32 entry = 1; entry < 120; entry += 2)
            job.BadBlocks(Dut2, {8191 - entry});
        ExpectOnlyRejected(job, Dut2, "beyond the map table");
        // Block 8001 would be entry 190, beyond the 120 that fit, so it is left out and the table
        // is empty after the two map entries.
        EXPECT_THAT(job.Page(Dut1, 8190, 0),
                    AllOf(HasBytesAt(12, "\x00\x40"), HasBytesAt(22, "\x00\x02"), IsFilled(40, 488)));
    }
}

TEST(TopDownMap, GivesUpAGoodBlockAboveABadOneAndCodesEachSector)
{
    for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
        Job job(0x8E);
        job.Geometry(geometry).BadBlocks(Dut1, {4, 1005, 1019, 1022}).BadBlocks(Dut2, {1000, 1021});
        ASSERT_TRUE(job.ProgramAndVerify());

        const Buffer page = TargetPage(job, Dut1, 1021, 0);
        // Block 1023 is good but lies above the bad 1022, so it is given up and marked bad as
        // well. The map goes into 1021 and 1020.
        EXPECT_THAT(WordsAt(page, 32, 6), ElementsAre(kBad, kBad, kMap, kMap, kBad, kFor | 4));
        // Six entries end at byte 56. The codes begin at 2088: 6 bytes for each of the 4 sectors
        // fill the last 24 bytes of the page. Block 1005 is bad but lies below the last block
        // used, so it has no entry.
        EXPECT_THAT(page, AllOf(HasBytesAt(14, "\xFF\xFF"), IsFilled(56, 2088 - 56)));
        ExpectSixByteCodes(page);
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1018, 4));
        EXPECT_THAT(Entries(job, Dut2, 1022, 4), ElementsAre(kMap, kMap, kBad, kFree));
    }
}

TEST(TopDownMap, RejectsAWalkThatLeavesTheReserve)
{
    // With 252 and 254 bad, 255 and 253 are given up and the map takes 251 and 250, which Dut1
    // still can. If 250 is bad too, or block 5 needs a replacement, the walk has to go below 250.
    for (const std::vector<u32>& bad : {std::vector<u32>{250, 252, 254}, {5, 252, 254}}) {
        Job job(0x8E);
        job.Blocks(256).BadBlocks(Dut1, {252, 254}).BadBlocks(Dut4, bad);
        ExpectOnlyRejected(job, Dut4, "below the RBA area");
    }
}

TEST(BootImages, SkipIntoTheirPaddingInFrontOfTheFileSystem)
{
    Job job(0x8D);
    job.PatternBlocks(202).Deselect(12, 38).Deselect(62, 46).Deselect(166, 34).Sockets({Dut1});
    ASSERT_TRUE(job.BadBlocks(Dut1, {10, 60, 200, 201}).ProgramAndVerify());

    // Within an image a bad block moves the later ones up by one: 11 holds 10. The padding absorbs
    // this, so the next image starts in its own place, 53 and 165. Blocks 200 and 201 belong to
    // the file system and are replaced from the reserve.
    const std::pair<u32, u32> places[] = {{9, 9},     {11, 10},   {52, 51},    {53, 53},   {61, 60},
                                          {109, 108}, {165, 165}, {1021, 200}, {1020, 201}};
    for (const auto& [physical, logical] : places)
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, physical, logical));
    EXPECT_TRUE(job.IsErased(Dut1, 110) && job.IsErased(Dut1, 164));
    // 0x347 is 839, the 1024 blocks less the 165 in front of the file system and the 20 of the
    // reserve.
    EXPECT_THAT(job.Page(Dut1, 1022, 0), AllOf(HasBytesAt(8, "\x47\x03\x00\x80"), HasBytesAt(26, "\x14\x80\x14\x80")));
    // The entries count from the start of the file system: 200 - 165 = 35. In a run of
    // neighbouring blocks only the last entry has the top bit.
    EXPECT_THAT(Entries(job, Dut1, 1022, 5), ElementsAre(kMap, kMap, 35, kFor | 36, kFree));
}

TEST(BootImages, RejectASocketInWhichTheyWouldOverlap)
{
    // Image 1 has blocks 3 to 5 and image 2 has 6 to 9, with 2 blocks of code each. That leaves 1
    // and 2 blocks of padding, so 2 and 3 bad blocks are too many. A code size of 99 leaves no
    // padding at all. A bad block 1 moves block 2 to 3, where image 1 begins.
    const struct {
        u32 firstSize;
        std::vector<u32> bad;
        const char* line;
    } cases[] = {
        {2, {3, 5}, "in Image 1 on the device need:2 blocks of padding on DUT3 "},
        {99, {3}, "in Image 1 on the device need:1 blocks of padding on DUT3 "},
        {2, {6, 7, 9}, "in Image 2 on the device need:3 blocks of padding on DUT3 "},
        {2, {1}, "push block 2 into Image 1"},
    };
    for (const auto& [firstSize, bad, line] : cases) {
        Job job(0x8D);
        job.Parameters(
            {{kFirstStart, 3}, {kFirstSize, firstSize}, {kSecondStart, 6}, {kSecondSize, 2}, {kFsStart, 10}});
        ExpectOnlyRejected(job.BadBlocks(Dut2, bad), Dut2, line);
        if (bad[0] == 1) {
            // With block 2 out of the selection there is nothing to push into image 1.
            EXPECT_TRUE(job.Deselect(2).PowerCycle());
        }
    }
}

TEST(BlockMap41, StoresTheCodesThatFitBetweenItsTwoPositions)
{
    // The codes of 3 bytes are limited by the gap between the two positions: 12 - 8 has room for
    // one sector, 32 - 8 for all four, 12 - 12 for none. A second position of 62 cannot hold a
    // code and falls back to 8. A status of 64 means that no status byte is written.
    const struct {
        std::vector<std::pair<std::string, u32>> parameters;
        u32 ecc1, ecc2, sectors, status;
    } cases[] = {
        {{}, 12, 8, 1, 7},
        {{{"ECC1 store from", 32}}, 32, 8, 4, 7},
        {{{"ECC1 store from", 58}, {"ECC2 store from", 62}, {"Block Status Position", 0x10009}}, 58, 8, 4, 9},
        {{{"ECC2 store from", 12}}, 12, 12, 0, 11},
        {{{"Hardware ECC", 1}}, 0, 0, 0, 64},
        {{{"FlashFX: Header ECC", 0}}, 0, 0, 0, 64},
    };
    for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
        for (const auto& [parameters, ecc1, ecc2, sectors, status] : cases) {
            Job job(0xD2);
            job.Geometry(geometry).PatternBlocks(1).Parameters(parameters).BadBlocks(Dut1, {77});
            ASSERT_TRUE(job.ProgramAndVerify());
            const Buffer page = TargetPage(job, Dut1, 1022, 0);

            Buffer spare(64, 0xFF);
            if (status < 64)
                spare[status] = 0x0F;
            // Only the status byte goes through the conversion to the target's byte order. The
            // codes are laid in afterwards, at the positions where the target looks for them.
            spare = AsTargetSees(job, spare);
            for (u32 sector = 0; sector < sectors; ++sector)
                for (u32 at : {ecc1 + 3 * sector, ecc2 + 3 * sector})
                    if (at <= 61)
                        std::ranges::copy(ThreeByteCodeOf(&page[512 * sector], 512), &spare[at]);
            EXPECT_THAT(page, HasBytesAt(2048, spare)) << ecc1 << " " << ecc2;
        }
    }
}

TEST(BlockMap41, OmapClearsOneByteAndExpectsOnChipEccFromBlock4)
{
    for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
        Job job(0xD4);
        job.Geometry(geometry).Parameter("ECC store from", 52).Plant(Dut1, {Fault::Flip, 4, 5, 2060, 0xFF});
        ASSERT_TRUE(job.ProgramAndVerify());
        EXPECT_THAT(TargetPage(job, Dut1, 1023, 0), AllOf(HasBytesAt(2048, "\xFF\xFF\xFF\x00"), IsFilled(2052, 60)));
        EXPECT_THAT(job, Logged("The value 52 of [ECC store from] is invalid, max #51 allowed"));
        // The same flipped spare byte was accepted in block 4, yet in block 3 it fails the verify.
        EXPECT_FALSE(job.Plant(Dut1, {Fault::Flip, 3, 5, 2060, 0xFF}).Verify());
    }
}

constexpr u32 kHeader = 0x10000000;

// The map comes by value because its checksum field is cleared here: the checksum was calculated
// with zeros in its own place.
void ExpectGoodCrc(Buffer map, u32 size)
{
    const u32 stored = WordsAt(map, 44, 1)[0];
    std::fill_n(&map[44], 4, 0);
    EXPECT_EQ(ecc::kCrc32(std::span(map).first(size)), stored);
}

TEST(BlockMap33, WritesTheMapIntoTheSecondGoodBlockFromTheTop)
{
    for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
        Job job(0xCE);
        job.Geometry(geometry).Parameters({{"Serial Number", 0x01020304}, {kLimit, 1024}});
        ASSERT_TRUE(job.BadBlocks(Dut2, {10, 1000, 1020, 1023}).ProgramAndVerify());

        // Block 1023 is bad, so 1022 is the first good block from the top and 1021 the second.
        const Buffer map = TargetPage(job, Dut2, 1021, 0);
        EXPECT_THAT(map, AllOf(StartsWithBytes("dBBM5.00"), IsFilled(72, 2112 - 72)));
        EXPECT_THAT(WordsAt(map, 8, 9), ElementsAre(0x01020304, 12, 11 << 16 | 64, 26, 998, 26, 1, 1022, 0));
        EXPECT_THAT(WordsAt(map, 48, 6), ElementsAre(1023, kHeader | 1022, kHeader | 1021, 1020, 10, 1000));
        // The checksum covers 48 bytes of header and all 26 entries, used or not: 48 + 26 * 4 =
        // 152.
        ExpectGoodCrc(map, 152);
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, 1019, 10));
        EXPECT_THAT(WordsAt(TargetPage(job, Dut1, 1022, 0), 48, 3), ElementsAre(kHeader | 1023, kHeader | 1022, kFree));

        ASSERT_TRUE(job.SelectAll().PowerCycle());
        EXPECT_TRUE(job.IsSelected(999) && job.IsSelected(1022));
        EXPECT_FALSE(job.IsSelected(1000) || job.IsSelected(1023));
    }
}

TEST(BlockMap33, AMapThatFillsItsPagesGetsOneMoreAndTheRestIsTheImages)
{
    Job job(0xCE);
    // The limit of 242 and two header blocks give 244 entries, and 48 + 244 * 4 = 1024 fills two
    // pages of 512 exactly.
    job.Geometry(kSmallPageDevice).ImageAreaBlocks(12).Parameter(kLimit, 242).Patch(10, 1, 520, {0x5A});
    ASSERT_TRUE(job.ProgramAndVerify());
    Buffer map = job.Main(Dut1, 1022, 0);
    std::ranges::copy(job.Main(Dut1, 1022, 1), std::back_inserter(map));
    ExpectGoodCrc(map, 1024);
    EXPECT_THAT(job.Page(Dut1, 1022, 1), HasBytesAt(520, "\x5A"));
    // The additional page of the map stays erased. From page 3 on the block takes its contents
    // from block 10 of the image.
    EXPECT_TRUE(job.IsErased(Dut1, 1022, 2));
    EXPECT_THAT(job.Page(Dut1, 1022, 3), ElementsAreArray(job.ImagePage(10, 3)));
    EXPECT_THAT(job, Logged("Please note the block#10th within your data file"));
}

TEST(BlockMap33, RejectsASocketWithoutRoomForHeadersOrForAProgrammedBlock)
{
    const std::pair<std::vector<u32>, const char*> cases[] = {
        {{1021, 1022, 1023}, "FAILED to found m_HeaderPhyBlockNext at dut2"},
        {{1020, 1021, 1022}, "FAILED to found m_HeaderPhyBlock at dut2"},
        {{5, 1018, 1019, 1020}, "for bad block 1018 at dut2"},
    };
    for (const auto& [bad, line] : cases) {
        Job job(0xCE);
        // Selecting 1018 makes its loss matter: Dut3 is rejected for it, while Dut1 passes with
        // 1019 and 1020 bad. The log counts DUTs from 0, so Dut3 is dut2.
        job.Parameter(kLimit, 4).Select(1018).BadBlocks(Dut3, bad).BadBlocks(Dut1, {5, 1019, 1020});
        ExpectOnlyRejected(job, Dut3, line);
        EXPECT_THAT(WordsAt(job.Page(Dut1, 1022, 0), 56, 5), ElementsAre(5, kFree, kFree, 1019, kFree));
    }
}

/// Twelve odd parities and twelve even ones, inverted.
u32 SoftwareCodeOf(Buffer data)
{
    // Filling up with 0xFF lets the short tag use the same code as a sector. Each parity covers
    // 2048 bits, so an erased sector gives even parities throughout and the code 0xFFFFFF, which
    // looks erased too.
    data.resize(512, 0xFF);
    u32 code = 0xFFFFFF;
    for (u32 bit = 0; bit < 24; ++bit)
        code ^= Parity(data.data(), 512, bit % 12, bit < 12) << bit;
    return code;
}

TEST(BlockMap33, TagsAndCodesItsPagesForTheController)
{
    // Large pages need 4 * 3 + 2 = 14 bytes, so 50 is the last start that fits into 64. A small
    // page needs 3 + 2, and 12 + 5 is beyond its 16 bytes, so the start falls back to 8.
    const struct {
        sim::Geometry geometry;
        u32 wanted, start;
    } cases[] = {
        {kServedDevice, 0xFFFFFFFE, 32}, {kWideDevice, 9, 9}, {kServedDevice, 50, 50}, {kSmallPageDevice, 12, 8}};
    for (const auto& [geometry, wanted, start] : cases) {
        Job job(0xD0);
        ASSERT_TRUE(
            job.Geometry(geometry).Parameters({{"ECC store from", wanted}, {kMarkCheck, 0}}).ProgramAndVerify());
        const Buffer page = TargetPage(job, Dut1, 1022, 0);
        const bool large = geometry.HasLargePages();

        Buffer spare = large ? BytesOf("\xFF\x0F\x42\x64\xD9\x12") : BytesOf("\x42\x64\xD9\x12\x0F");
        spare.resize(geometry.SpareBytes(), 0xFF);
        u32 at = start;
        for (auto sector = page.begin(); sector < page.begin() + geometry.MainBytes(); sector += 512)
            for (u32 shift : {0, 8, 16})
                spare[at++] = SoftwareCodeOf({sector, sector + 512}) >> shift;
        // This must come after the sector codes: from a start of 9 they lie within the 32 bytes
        // that the tag's code covers. Its own two bytes still count as 0xFF.
        const u32 tagCode = SoftwareCodeOf({spare.begin(), spare.begin() + (large ? 32 : 8)});
        spare[at] = tagCode;
        // The second byte starts at bit 12, so each byte holds the lower 8 of one group of twelve
        // parities.
        spare[at + 1] = tagCode >> 12;
        EXPECT_THAT(page, HasBytesAt(geometry.MainBytes(), spare)) << start;
    }

    Job job(0xD0);
    EXPECT_TRUE(job.Geometry({.blocks = 128, .mainWords = 4096, .spareWords = 128}).PowerCycle());
    EXPECT_FALSE(job.Program());
    EXPECT_THAT(job, EndedWithError(553, "Page size note supported yet!"));
}

TEST(Composite, ServesTheFrontFromTheTableAndTheRestFromTheMap)
{
    Job job(0xEC);
    // Five blocks at the top belong to the table, so the six bad blocks of Dut3 are one too many.
    // Block 6 is the first one served by the map, where Dut2 may not have a bad block.
    job.Parameter(kMonReserve, 5).BadBlocks(Dut1, {3, 10}).BadBlocks(Dut2, {6}).BadRun(Dut3, 100, 6);
    EXPECT_FALSE(job.ProgramAndVerify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2, Dut3));
    EXPECT_THAT(job, Logged("Block 0 is bad on Skt3"));
    EXPECT_THAT(job, Logged("Found too many bad blocks: 6, on DUT2"));

    // After the signature and the count of 2 come pairs of a bad block and its replacement: 3 goes
    // to 1023 and 10 to 1022. Block 10 belongs to the map's part, however, so its data is in 1016
    // and 1022 stays erased.
    EXPECT_THAT(job.Page(Dut1, 0, 63), StartsWithBytes("NR\x02\x00\x03\x00\xFF\x03\x0A\x00\xFE\x03"));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1023, 3));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1016, 10));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 11, 11));
    EXPECT_TRUE(job.IsErased(Dut1, 1022));
    for (u32 block : {1017, 1018}) {
        const Buffer page = job.Page(Dut1, block, 0);
        EXPECT_THAT(page, HasBytesAt(8, "\xDE\x03\x00\x80"));
        // The map counts from block 6, so block 10 is entry 4.
        EXPECT_THAT(WordsAt(page, 32, 4), ElementsAre(kMap, kMap, kFor | 4, kFree));
        EXPECT_THAT(page, HasBytesAt(2048, "\xFF\xFF\x8A\x0C\x13\x0F\xBB\xBB"));
        EXPECT_THAT(page, HasBytesAt(2056, ThreeByteCodeOf(page.data(), 512)));
    }
}

TEST(BlockMaps, RefuseSettingsThatLoseTheMap)
{
    // Several cases miss by little. A limit of 1023 and two headers are 1025 blocks of 1024. A
    // limit of 4083 needs 48 + 4085 * 4 = 16388 bytes, 4 more than 32 pages of 512. The reserve of
    // 0xFFFFFFFF must not wrap around to a size that seems to fit.
    const struct {
        u32 id;
        std::function<void(Job&)> setUp;
        const char* text;
    } cases[] = {
        {0x4C, [](Job& job) { job.Blocks(64); }, "too small for the two block map blocks"},
        {0xD2, [](Job& job) { job.ImageAreaBlocks(23); }, "smaller than the RBA"},
        {0x8E, [](Job& job) { job.Geometry(kSmallPageDevice); }, "does not fit the spare area"},
        {0x8D, [](Job& job) { job.Parameter(kFsStart, 53); }, "Image 1 followed by 2 then File System"},
        {0x8D, [](Job& job) { job.Parameter(kFsStart, 1005); }, "beyond the UBA area"},
        {0x8D, [](Job& job) { job.MaxBad(1025); }, "RBA area exceeds device size."},
        {0xCE, [](Job& job) { job.Parameter(kLimit, 1023); }, "exceeds the device size"},
        {0xCE, [](Job& job) { job.PatternBlocks(1).ImageAreaBlocks(1); }, "too small to hold the header"},
        {0xCE, [](Job& job) { job.Geometry(kSmallPageDevice).Blocks(8192).Parameter(kLimit, 4083); }, "fit one block"},
        {0xD0, [](Job& job) { job.Geometry({.spareWords = 32}); }, "do not fit the spare area"},
        {0xD0, [](Job& job) { job.Geometry({.pagesPerBlock = 32, .mainWords = 512, .spareWords = 8}); },
         "do not fit the spare area"},
        // The codes fit from byte 0 on, but the tag's code covers 32 bytes.
        {0xD0, [](Job& job) { job.Geometry({.spareWords = 24}).Parameter("ECC store from", 0); },
         "do not fit the spare area"},
        {0xEC, [](Job& job) { job.Parameter(kMonReserve, 1019); }, "exceed the device size"},
        {0xEC, [](Job& job) { job.Parameter(kMonReserve, 0xFFFFFFFF); }, "exceed the device size"},
        {0xEC, [](Job& job) { job.Geometry(kSmallPageDevice); }, "Only 2048 page devices"},
        {0xEC, [](Job&) {}, "Missed Special Feature 'MON: Number of Reserved blocks'"},
    };
    for (const auto& [id, setUp, text] : cases) {
        Job job(id);
        setUp(job);
        // The settings are refused at power-up, before anything is programmed.
        EXPECT_FALSE(job.PowerCycle());
        EXPECT_THAT(job, EndedWithError(553, text));
    }
}

} // namespace
