/*
 * Runs bad block schemes that shift the image past bad blocks, or write a list of them, on
 * simulated devices, and compares the devices, the log and the error codes with expected values.
 * Each test builds a job for one scheme number, changes its geometry, parameters and bad blocks,
 * and then powers up, programs, verifies or reads. Check values are computed here again bit by
 * bit, and these helpers are tested against known results before they are used. One test
 * constructs the scheme directly, so that a host of its own can watch the block selection.
 */
#include "bbm/BadBlockMgr.h"
#include "tests/support/Job.h"
#include "tests/support/Rig.h"

#include <stdexcept>

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::Not;

namespace {

using Settings = std::vector<std::pair<std::string, u32>>;

/// A job on 128 blocks, of which at most 20 may be bad.
Job SmallJob(u32 id, sim::Geometry geometry = {})
{
    Job job(id);
    // The block count is set whatever geometry the caller passes; the argument is a copy, so the
    // shared constants stay as they are.
    geometry.blocks = 128;
    job.Geometry(geometry);
    return job;
}

// Names the image block first, then the device block that must hold it. HoldsImageBlock takes the
// two in the opposite order.
struct Place {
    u32 logical;
    u32 physical;
};

void ExpectPlaces(Job& job, int dut, const std::vector<Place>& places)
{
    for (const Place& place : places)
        EXPECT_TRUE(job.HoldsImageBlock(dut, place.physical, place.logical));
}

/// Whether the last read delivered this image block at that place.
bool ReadGave(Job& job, u32 at, u32 imageBlock)
{
    const std::size_t bytes = job.Geometry().BlockBytes();
    // The size test comes first and keeps a short read from being indexed past its end. The image
    // has no such test, so imageBlock must lie within it.
    return job.ReadBack().size() >= (at + 1) * bytes &&
           std::equal(&job.Image()[imageBlock * bytes], &job.Image()[imageBlock * bytes] + bytes,
                      &job.ReadBack()[at * bytes]);
}

std::vector<u8> LittleEndian(u32 value)
{
    return {u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
}

const std::string kMarkOffset = "Bad Block Marker Offset";
const std::string kMarkMasks = "Bad Block Mark Masks";
const std::string kPrivateArea = "Blocks of Private Area";
const std::string kGoodStart = "Required good block area: Start block";
const std::string kGoodBlocks = "Required good block area: Number of blocks";
// These strings are lookup keys, so their spelling, "Parition" included, has to match the scheme's
// exactly.
const std::string kBootReserve = "PMP: BootCode Parition MaxBB";
const std::string kTokensReserve = "PMP: Tokens Parition MaxBB";
const std::string kTokensStart = "PMP: Tokens Parition Physical Block starts";
const std::string kOsStart = "PMP: OS Image Parition Physical Block starts";
const std::string kPhoenixLength = "Phoenix FileSystem Partition Length";
const std::string kMove = "BBM RB: Move Read Blocks";
const std::string kFrom = "BBM RB: Read Chip Blocks From";
const std::string kTotal = "BBM RB: Total Read Blocks";
const std::string kMarkStyle = "BBM RB: BB Mark Style";
const std::string kMarkLocation = "BBM RB: BB Mark Location";

// All four arguments are plain numbers, so their order matters. PalmLayout(2, 1, 6, 12) makes
// blocks 0 to 5 the boot code with 4 and 5 in reserve, 6 to 11 the tokens with 11 in reserve, and
// starts the OS image at 12.
Settings PalmLayout(u32 bootReserve, u32 tokensReserve, u32 tokensStart, u32 osStart)
{
    return {
        {kBootReserve, bootReserve}, {kTokensReserve, tokensReserve}, {kTokensStart, tokensStart}, {kOsStart, osStart}};
}

TEST(SkipVariants, RefuseWhatTheyCannotServe)
{
    // Several values sit just past a limit. A private area of 1005 exceeds 1024 - 20 = 1004, and
    // spare byte 64 is one past the last, 63. A boot reserve of 11 is larger than its 10 blocks, a
    // tokens reserve of 90 uses up all of 10 to 99, and an OS start of 9 lies before the tokens
    // start.
    const struct {
        u32 id;
        sim::Geometry geometry;
        Settings settings;
        const char* text;
    } cases[] = {
        {0x6B, kSmallPageDevice, {{kPrivateArea, 10}}, "Only Large page devices supportted"},
        {0x6B, {}, {}, "Missed Special Feature 'Blocks of Private Area'"},
        {0x6B, {}, {{kPrivateArea, 1005}}, "the value of 'Blocks of Private Area' is over range!"},
        {0x3C, {}, {}, "Missing parameter: Bad Block Marker Offset"},
        {0x3C, {}, {{kMarkOffset, 32}}, "the value of 'Bad Block Marker Offset' is over range!"},
        {0x96, kWideDevice, {}, "niether 16 nor 8"},
        {0x58, kWideDevice, {}, "Only Large page devices supportted"},
        {0x5E, {}, {{kGoodStart, 1}}, "Missed Special Feature 'Required good block area: Number of blocks'"},
        {0x36, kSmallDevice, {}, "correct number of blocks"},
        {0x15, kWideDevice, {{kMarkOffset, 1}}, "Invalid setting for \"BB Marker Offset\""},
        {0xA6, kSmallPageDevice, {}, "2048 data bytes"},
        {0x5D, {}, {{kBootReserve, 1}, {kTokensReserve, 1}}, "Missed PMP: Tokens Parition Physical Block starts'"},
        {0x5D,
         {},
         {{kBootReserve, 1}, {kTokensReserve, 1}, {kTokensStart, 10}},
         "Missed PMP: OS Image Parition Physical Block starts'"},
        {0x5D, {}, PalmLayout(11, 5, 10, 100), "m_dwBootCodeMaxBB>"},
        {0x5D, {}, PalmLayout(2, 90, 10, 100), "m_dwTokensMaxBB>="},
        {0x5D, {}, PalmLayout(2, 1, 10, 9), "m_dwTokensMaxBB>="},
        {0x8C, {}, {{kMarkStyle, 3}}, "Location' missed"},
        {0x8C, {}, {{kMarkStyle, 3}, {kMarkLocation, 64}}, "has bad value"},
    };
    for (const auto& c : cases) {
        Job job(c.id);
        // Takes out any values the job may already have for these two. It must run before the
        // case's own settings, which may put one of them back.
        for (const std::string& name : {kMarkOffset, kGoodBlocks})
            job.WithoutParameter(name);
        EXPECT_FALSE(job.Geometry(c.geometry).PatternBlocks(1).Parameters(c.settings).PowerCycle());
        EXPECT_THAT(job, EndedWithError(553, c.text)) << std::hex << c.id;
    }
}

// The image has pattern data in the pages that stay erased, so the passing verify shows that it
// leaves them out as well. Bad block 1 moves image block 1 to block 2.
TEST(Mlc, LeavesItsPagesOfBlock0Erased)
{
    const std::vector<u32> late = {4, 5, 6, 7, 8, 9, 126, 127};
    const std::pair<u32, std::vector<u32>> cases[] = {
        {0x62, {2, 3, 4, 5, 126, 127}}, {0x8A, late}, {0xB0, late}, {0xBA, late}};
    for (const auto& [id, pages] : cases) {
        Job job = SmallJob(id, {.pagesPerBlock = 128});
        ASSERT_TRUE(job.PatternBlocks(2).BadBlocks(Dut2, {1}).ProgramAndVerify());
        std::vector<u32> erased;
        for (u32 page = 0; page < 128; ++page) {
            if (job.IsErased(Dut2, 0, page))
                erased.push_back(page);
        }
        // Comparing the whole list catches a page skipped by mistake as well as one programmed by
        // mistake.
        EXPECT_EQ(erased, pages) << std::hex << id;
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, 2, 1));
    }
}

// Page 7 is erased in the image. The planted fault would fail Dut1 if that page were programmed,
// and the stray byte on Dut2 shows that verify still reads it.
TEST(Mlc3, VerifiesTheErasedPagesThatItDoesNotProgram)
{
    Job job = SmallJob(0x8B);
    job.PatternBlocks(2);
    std::ranges::fill(job.ImagePage(1, 7), 0xFF);
    std::ranges::fill(job.ImagePage(1, 8), 0xFF);
    // One cleared bit in the last of the 2112 bytes is enough to make page 8 a page that must be
    // programmed.
    job.Patch(1, 8, 2111, {0x7F}).Plant(Dut1, {Fault::Program, 1, 7}).Mark(Dut2, 1, 7, 100);
    ASSERT_TRUE(job.Program());
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 1, 1));
    EXPECT_FALSE(job.Verify());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
}

// Three image blocks are programmed, and bad block 2 pushes the last of them to block 3.
TEST(PrivateArea, CutsTheImageButMayBePushedOut)
{
    Job job = SmallJob(0x6B);
    ASSERT_TRUE(job.Parameter(kPrivateArea, 3).BadBlocks(Dut1, {2}).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 3));
}

// Of 128 image blocks, the first and the last are programmed. With block 50 bad the last one would
// move to block 128, beyond the device, which ends the job unless the user deselects it.
TEST(Block0Only, KeepsTheUsersChoiceOfTheLastBlock)
{
    Job job = SmallJob(0xD1, kSmallPageDevice);
    ASSERT_TRUE(job.PatternBlocks(128).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 127));

    EXPECT_FALSE(job.NewDevices().BadBlocks(Dut1, {50}).Program());
    EXPECT_THAT(job, EndedWithError(40));

    ASSERT_TRUE(job.NewDevices().BadBlocks(Dut1, {50}).Deselect(127).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0));
}

TEST(SpecialMarks, DecideWhichBlocksAreBad)
{
    // With offset 2, bytes 0, 2 and 5 must all be marked, and 0 and 5 do not suffice. On the
    // 16-bit bus, bytes 1 and 11 are the low halves of words 0 and 5, and 0 and 10 the high
    // halves. In these cases mask 1 accepts the low half, mask 2 the high half, mask 0 either one,
    // and mask 7 accepts none.
    const struct {
        u32 id;
        sim::Geometry geometry;
        Settings settings;
        std::vector<u32> markedSpareBytes; ///< a 16-bit word stands high byte first
        // Whether block 3 must appear in the bad block list. Power-up succeeds either way, so the
        // verdict is read from the log.
        bool bad;
    } cases[] = {
        {0x3C, {}, {{kMarkOffset, 2}}, {0, 2, 5}, true},
        {0x3C, {}, {{kMarkOffset, 2}}, {0, 5}, false},
        {0x3C, {}, {{kMarkOffset, 31}}, {0, 5}, true},
        {0x3C, kWideDevice, {{kMarkOffset, 2}, {kMarkMasks, 1}}, {1, 11}, true},
        {0x3C, kWideDevice, {{kMarkOffset, 6}, {kMarkMasks, 1}}, {1, 11}, false},
        {0x3C, kWideDevice, {{kMarkOffset, 0}, {kMarkMasks, 2}}, {1, 11}, false},
        {0x3C, kWideDevice, {{kMarkOffset, 0}, {kMarkMasks, 2}}, {0, 10}, true},
        {0x3C, kWideDevice, {{kMarkOffset, 0}, {kMarkMasks, 0}}, {0, 11}, true},
        {0x3C, kWideDevice, {{kMarkOffset, 0}, {kMarkMasks, 7}}, {0, 1, 10, 11}, false},
        {0x96, {}, {}, {5}, true},
        {0x96, {}, {}, {0}, false},
        {0x92, {}, {}, {0, 1, 5}, true},
        {0x92, {}, {}, {0, 5}, false},
        {0x15, {}, {{kMarkOffset, 1}}, {53}, true},
        {0x8C, {}, {{kMarkStyle, 3}, {kMarkLocation, 9}}, {9}, true},
        {0x8C, {}, {{kMarkStyle, 7}, {kMarkLocation, 9}}, {0, 9}, false},
    };
    for (const auto& c : cases) {
        Job job(c.id);
        job.Geometry(c.geometry).PatternBlocks(1).Sockets({Dut1}).Parameters(c.settings);
        for (u32 byte : c.markedSpareBytes)
            job.Mark(Dut1, 3, 0, 2048 + byte);
        // The marks are placed at 2048 + byte because each geometry in the table has 2048 main
        // bytes.
        ASSERT_TRUE(job.PowerCycle());
        EXPECT_THAT(job, Logged(c.bad ? "Skt4 bad blocks= < 1> 3," : "Skt4 bad blocks= < 0>")) << "case " << &c - cases;
    }
}

// A bad block 0 or 1 fails the socket with a message of its own, while block 2 may be bad. These
// messages number the sockets as the constants do.
TEST(EmpSdkr2a, NeedsBlocks0And1)
{
    Job job = SmallJob(0x92);
    EXPECT_FALSE(job.BadBlocks(Dut1, {0}).BadBlocks(Dut2, {1, 7}).BadBlocks(Dut3, {2}).PowerCycle());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1, Dut2));
    EXPECT_THAT(job, Logged(" MBBS block of DUT1 is bad"));
    EXPECT_THAT(job, Logged(" IFBS block of DUT2 is bad"));
}

// The first scheme has a fixed area that includes block 9 and ends before 10; the second takes
// blocks 20 to 24 from the parameters, so 19 and 25 may be bad.
TEST(ProtectedArea, FailsASocketAtTheBadBlocksAddress)
{
    Job fixed = SmallJob(0x58);
    EXPECT_FALSE(fixed.BadBlocks(Dut1, {9}).BadBlocks(Dut3, {9}).BadBlocks(Dut2, {10}).PowerCycle());
    EXPECT_THAT(fixed.FailedDuts(), ElementsAre(Dut1, Dut3));
    // Both addresses equal block * 0x1000 + 0x800: block 9 gives 0x9800, block 24 gives 0x18800.
    EXPECT_EQ(fixed.FailedAddress(Dut1), 0x9800u);
    // Block 9 is the sole bad block of both failed sockets, so this shows that their lists are not
    // logged.
    EXPECT_THAT(fixed, Not(Logged(" 9,")));

    Job chosen = SmallJob(0x5E);
    chosen.Parameters({{kGoodStart, 20}, {kGoodBlocks, 5}});
    EXPECT_FALSE(chosen.BadBlocks(Dut1, {19, 25}).BadBlocks(Dut2, {20}).BadBlocks(Dut4, {24}).PowerCycle());
    EXPECT_THAT(chosen.FailedDuts(), ElementsAre(Dut2, Dut4));
    EXPECT_EQ(chosen.FailedAddress(Dut4), 0x18800u);
}

/// Two zones of short blocks, and an image that fills them.
Job ZonedJob(u32 id)
{
    // A zone is 1024 blocks. The image is longer than what two zones can take, so the number of
    // blocks programmed shows the capacity. The limit of 60 leaves room for the zones' own limits
    // to act first.
    Job job(id);
    job.Geometry({.blocks = 2048, .pagesPerBlock = 8, .mainWords = 512, .spareWords = 16, .maxBad = 60});
    job.PatternBlocks(2048);
    return job;
}

// A bad block shifts what follows it within its own zone. In the first scheme zone 0 takes image
// blocks 0 to 1000, so 1001 starts at 1024 whatever is bad below, and 1007 moves from 1030 to
// 1031. The second scheme takes 1000 blocks per zone.
TEST(Zones, KeepABadBlocksShiftToThemselves)
{
    Job leading = ZonedJob(0x15);
    ASSERT_TRUE(leading.Sockets({Dut1}).BadBlocks(Dut1, {5, 1030}).ProgramAndVerify());
    ExpectPlaces(leading, Dut1, {{4, 4}, {5, 6}, {1000, 1001}, {1001, 1024}, {1007, 1031}, {2000, 2024}});
    EXPECT_EQ(leading.ProgrammedBlocks(Dut1).size(), 2001u);

    Job plain = ZonedJob(0x36);
    ASSERT_TRUE(plain.Sockets({Dut1}).BadBlocks(Dut1, {5, 1024}).ProgramAndVerify());
    ExpectPlaces(plain, Dut1, {{999, 1000}, {1000, 1025}, {1999, 2024}});
    EXPECT_EQ(plain.ProgrammedBlocks(Dut1).size(), 2000u);
}

TEST(Zones, RejectASocketWithAnOverfullZone)
{
    for (const auto& [id, most] : {std::pair{0x15u, 22u}, {0x36u, 24u}}) {
        Job job = ZonedJob(id);
        // The first run straddles the border at 1024 and gives both zones the most they may have.
        // The second puts one more than that into zone 1 alone.
        EXPECT_FALSE(job.BadRun(Dut1, 1024 - most, 2 * most).BadRun(Dut2, 1024, most + 1).PowerCycle());
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
        EXPECT_THAT(job, Logged("Too many bad blocks in DUT2 (Zone 1: " + std::to_string(most + 1) + " blks)"));
    }
    // A zone that the image area half fills has room for more.
    EXPECT_TRUE(ZonedJob(0x36).ImageAreaBlocks(1500).PatternBlocks(1).BadRun(Dut2, 1024, 25).PowerCycle());
}

TEST(ModeTables, FillBlock0AndPutTheImageBehindIt)
{
    // Block 0 lists itself as bad, so two bad blocks give a count of 3. At byte 16 Mode4 has a
    // one-byte count and Mode5 a two-byte count; 16-bit block numbers follow, low byte first.
    const std::pair<u32, std::vector<u8>> cases[] = {
        {0x35, BytesOf("NAND128MMODE4\x00\xFF\xFF\x03\x00\x00\x01\x00\x23\x01")},
        {0x48, BytesOf("NAND002GMODE5\x00\xFF\xFF\x03\x00\x00\x00\x01\x00\x23\x01")},
    };
    for (const auto& [id, table] : cases) {
        for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
            Job job(id);
            job.Geometry(geometry).PatternBlocks(3).BadBlocks(Dut2, {1, 0x123});
            // The table is logical block 1024 - 20, which only Mode5 selects itself.
            if (id == 0x35)
                job.Select(1004);
            ASSERT_TRUE(job.ProgramAndVerify());
            std::vector<u8> expected = table;
            expected.resize(2112, 0xFF);
            EXPECT_EQ(job.Page(Dut2, 0, 0), expected);
            // The same page is repeated through block 0, from the first page to the last.
            EXPECT_EQ(job.Page(Dut2, 0, 63), expected);
            EXPECT_THAT(job.Page(Dut1, 0, 0), HasBytesAt(16, "\x01\x00\x00"));
            // Block 0 holds the table and block 1 is bad, so the image starts at block 2.
            ExpectPlaces(job, Dut2, {{0, 2}, {2, 4}});
            ASSERT_TRUE(job.Read(Dut2));
            EXPECT_TRUE(ReadGave(job, 2, 2));
        }
    }
}

// The 255 bad blocks and block 0 make 256, which is 0 in the one-byte count. The entries follow as
// usual: 0, then 10.
TEST(ModeTables, Mode4sCountWraps)
{
    Job job(0x35);
    ASSERT_TRUE(job.MaxBad(300).Select(1024 - 300).PatternBlocks(1).BadRun(Dut1, 10, 255).ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 0, 0), HasBytesAt(16, "\x00\x00\x00\x0A\x00"));
}

TEST(ModeTables, AnOffsetLeavesOutTheTable)
{
    // With an offset of 3 the block kept for the table still counts, so the two image blocks land
    // on 4 and 5 and block 0 stays unwritten.
    Job job = SmallJob(0x48);
    ASSERT_TRUE(job.ImageAreaBlocks(2).PatternBlocks(2).Parameter("device blocks offset", 3).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(4, 5));

    // No block is left, so there is no last one to select.
    EXPECT_TRUE(job.Parameter("device blocks offset", 108).PowerCycle());
}

TEST(ListPages, RejectASocketWhoseListDoesNotFit)
{
    // The capacities follow from the layouts. A 528-byte page has room for 255 numbers of two
    // bytes behind the mode header, one of them block 0, which leaves 254. In 512 main bytes, 12 +
    // 4 * 125 fits. 528 / 4 gives 132, and (2048 - 10) / 2 gives 1019.
    const struct {
        u32 id;
        sim::Geometry geometry;
        u32 capacity;
    } cases[] = {
        {0x35, kSmallPageDevice, 254}, {0x48, kSmallPageDevice, 254},  {0x27, kSmallPageDevice, 125},
        {0xEE, kSmallPageDevice, 132}, {0xA6, {.blocks = 2048}, 1019},
    };
    for (const auto& c : cases) {
        Job job(c.id);
        // Raising the limit to capacity + 1 makes the list, and not the number of bad blocks
        // allowed, the reason for the refusal.
        job.Geometry(c.geometry).MaxBad(c.capacity + 1).PatternBlocks(1);
        EXPECT_FALSE(job.BadRun(Dut1, 10, c.capacity).BadRun(Dut2, 10, c.capacity + 1).PowerCycle());
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2)) << std::hex << c.id;
        EXPECT_THAT(job, Logged("Bad block table is full on Skt3"));
    }
}

/// The PalmOne loader's shift register, bit by bit.
u32 PalmCrc(const std::vector<u8>& data)
{
    // The first four bytes go straight into the register, inverted, so the loop starts at bit 32.
    // The data must have at least four bytes. No zero bits are fed in at the end, which makes the
    // result differ from the usual CRC with this polynomial.
    u32 crc = ~(u32{data[0]} << 24 | data[1] << 16 | data[2] << 8 | data[3]);
    for (std::size_t bit = 32; bit < data.size() * 8; ++bit)
        crc = (crc << 1 | (data[bit / 8] >> (7 - bit % 8) & 1)) ^ (crc >> 31 ? 0x04C11DB7 : 0);
    return ~crc;
}

// Page 15 holds a start word, the count, the block numbers and an end word, each 32 bits with the
// low byte first. The CRC goes to the spare area at byte 1 on large pages and byte 0 on small
// ones.
TEST(PalmOne, ListsBadBlocksInPage15UnderACrc)
{
    ASSERT_EQ(PalmCrc(BytesOf("123456789")), 0x74527081u);
    const std::pair<sim::Geometry, u32> cases[] = {{kServedDevice, 1}, {kWideDevice, 1}, {kSmallPageDevice, 0}};
    for (const auto& [geometry, crcOffset] : cases) {
        Job job(0x27);
        ASSERT_TRUE(job.Geometry(geometry).PatternBlocks(2).BadBlocks(Dut3, {1, 300}).ProgramAndVerify());
        std::vector<u8> main = BytesOf("\xCE\xFA\xAD\xBA\x02\0\0\0\x01\0\0\0\x2C\x01\0\0\xAF\xDE\xFE\xCA");
        main.resize(geometry.MainBytes(), 0xFF);
        std::vector<u8> spare(geometry.SpareBytes(), 0xFF);
        // The CRC is taken after the page has been padded with 0xFF, because it covers the entire
        // main area.
        std::ranges::copy(LittleEndian(PalmCrc(main)), &spare[crcOffset]);
        EXPECT_EQ(job.Main(Dut3, 0, 15), main);
        EXPECT_EQ(job.Spare(Dut3, 0, 15), spare);
        EXPECT_THAT(job.Page(Dut3, 0, 14), ElementsAreArray(job.ImagePage(0, 14)));
    }
}

// Among blocks 0 to 3 two must be good: Dut1 has just block 0 left, Dut2 has 0 and 1.
TEST(PalmOne, NeedsTwoGoodEarlyBlocks)
{
    Job job = SmallJob(0x27);
    EXPECT_FALSE(job.BadBlocks(Dut1, {1, 2, 3}).BadBlocks(Dut2, {2, 3, 4}).PowerCycle());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    EXPECT_THAT(job, Logged("Too many early bad blocks on Skt4"));
}

/// The EFFS page's CRC, bit by bit.
u32 EffsCrc(std::span<const u8> data)
{
    u32 crc = 1;
    for (u8 byte : data) {
        // Takes the bits lowest first. The shift binds tighter than the XOR, so bit number "bit"
        // of the byte meets the lowest bit of the register.
        for (int bit = 0; bit < 8; ++bit)
            crc = crc >> 1 ^ ((crc ^ byte >> bit) & 1 ? 0x84088000 : 0);
    }
    return crc;
}

// Bit n, counted from the lowest bit of the first byte, has the weight 0xFFFF * (n + 1), which is
// n in the upper half and its complement in the lower. For n = 31 that is 0x001FFFE0. The value is
// the XOR of the weights of all set bits.
u32 EffsCheckValue(const std::vector<u8>& data)
{
    u32 value = 0, weight = 0;
    for (u8 byte : data) {
        for (u32 mask = 1; mask < 0x100; mask <<= 1) {
            weight += 0xFFFF;
            value ^= byte & mask ? weight : 0;
        }
    }
    return value;
}

// Page 63 has four fixed bytes, a CRC at 4, the count at 8 and the 16-bit block numbers from 10
// on, low byte first with the byte order flag set.
TEST(Effs, ListsBadBlocksInTheLastPageOfBlock0)
{
    ASSERT_EQ(EffsCrc(BytesOf("123456789")), 0x04FC6C0Au);
    ASSERT_EQ(EffsCheckValue({0x00, 0x00, 0x00, 0x80}), 0x001FFFE0u);
    for (const sim::Geometry& geometry : {kServedDevice, kWideDevice}) {
        Job job(0xA6);
        job.Geometry(geometry).ByteOrderFlag().PatternBlocks(1);
        ASSERT_TRUE(job.BadBlocks(Dut2, {7, 0x203}).ProgramAndVerify());
        EXPECT_THAT(job.Main(Dut1, 0, 63), StartsWithBytes("\x42\x23\x1A\xBB\x7C\x8C\x68\x81\x00\x00\xFF"));

        const std::vector<u8> main = job.Main(Dut2, 0, 63), spare = job.Spare(Dut2, 0, 63);
        // The CRC begins behind itself, at byte 8, and runs to the end of the main area. The check
        // value in the spare area covers the complete main area with the CRC in it, so it has to
        // be computed last.
        EXPECT_THAT(main, HasBytesAt(4, LittleEndian(EffsCrc(std::span(main).subspan(8)))));
        EXPECT_THAT(main, HasBytesAt(8, "\x02\x00\x07\x00\x03\x02\xFF"));
        EXPECT_THAT(spare, IsFilled(0, 4));
        EXPECT_THAT(spare, HasBytesAt(4, LittleEndian(EffsCheckValue(main))));
        EXPECT_THAT(spare, HasBytesAt(8, "\x53\x74\x98\x78\xFF"));
    }
}

TEST(BlockMap, RunsOverSeveralPagesAndLeadsToEveryImageBlock)
{
    // 1005 entries, 256 to a page. An end block of 65536 must not be taken for 0.
    Job job(0xF7);
    job.Geometry(kSmallPageDevice).Parameter("Special partition end block", 65536).BadBlocks(Dut2, {1, 5, 700});
    ASSERT_TRUE(job.ProgramAndVerify());
    // Reads one 16-bit entry, high byte first. Entry 300, for instance, lies in page 1 at byte 88.
    const auto entry = [&](u32 index) {
        const std::vector<u8> page = job.Main(Dut2, 0, index / 256);
        return page[index % 256 * 2] << 8 | page[index % 256 * 2 + 1];
    };
    EXPECT_EQ(entry(0), 0);
    for (u32 logical = 0; logical < Job::kDefaultImageBlocks; ++logical)
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, entry(logical + 1), logical));
    // Image block 1002 would be in block 1003; bad blocks 1, 5 and 700 push it to 1006.
    EXPECT_EQ(entry(1003), 1006);
    EXPECT_EQ(entry(1004), 0);
    EXPECT_EQ(entry(1005), 0xFFFF);
    EXPECT_THAT(job.Spare(Dut2, 0, 0), IsFilled(0, 16));
    // The 1005 entries take 2010 bytes, so they end in the fourth page, and page 4 must be
    // untouched.
    EXPECT_TRUE(job.IsErased(Dut2, 0, 4));
}

// An end block of 2 cuts the image to blocks 1 and 2, but the map in block 0 must still be
// written.
TEST(BlockMap, IsWrittenEvenBehindTheEndBlock)
{
    Job job = SmallJob(0xF7);
    ASSERT_TRUE(job.Parameter("Special partition end block", 2).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 2));
}

// The job allows 20 bad blocks, yet here 19 is the most that works. One more ends the job and does
// not just fail the socket.
TEST(BlockMap, AShortImageAreaLeavesNoRoomForTheLastBadBlock)
{
    Job job = SmallJob(0xF7);
    EXPECT_TRUE(job.ImageAreaBlocks(12).BadRun(Dut1, 30, 19).PowerCycle());
    EXPECT_FALSE(job.BadRun(Dut2, 30, 20).PowerCycle());
    EXPECT_THAT(job, EndedWithError(40));
}

TEST(ReMarkBlock, HoldsTheTextAndTheMarkInFourPages)
{
    const std::vector<u8> text = BytesOf("RE-MARK BAD BLOCK MECHANISM IS ENABLED!!\0");
    const struct {
        sim::Geometry geometry;
        // Counted in units of two spare bytes: 31 gives 2048 + 62 = 2110, and 32 is past the 64
        // spare bytes, so no mark is made. 0x0FFFFFFF gives byte 48 on large pages and no mark on
        // small ones.
        u32 position;
        std::vector<u8> text;
        // Empty where the page must hold the text without any mark.
        std::optional<u32> markByte;
    } cases[] = {
        {kServedDevice, 0x0FFFFFFF, text, 2096},
        {kServedDevice, 31, text, 2110},
        {kServedDevice, 32, text, {}},
        {kSmallPageDevice, 0x0FFFFFFF, text, {}},
        {kWideDevice, 24, BytesOf("ERM-RA KAB DLBCO KEMHCNASI MSIE ANLBDE!!\xFF\0"), 2096},
    };
    // On the 16-bit bus the bytes of each word are exchanged. The text has 41 bytes with its zero,
    // so the last word is filled up with 0xFF, which then comes first.
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        Job job = SmallJob(0xEE, c.geometry);
        // The scan at power-down may find the mark, and would take it for a new bad block.
        job.Parameter("Check BB Marker In DataFile", 0);
        ASSERT_TRUE(job.PatternBlocks(1).Parameter("BB: mark position", c.position).ProgramAndVerify());
        std::vector<u8> expected = c.text;
        expected.resize(c.geometry.PageBytes(), 0xFF);
        if (c.markByte)
            expected[*c.markByte] = 0x00;
        const u32 pages = c.geometry.pagesPerBlock;
        for (u32 page : {0u, 1u, pages - 4, pages - 2})
            EXPECT_EQ(job.Page(Dut1, 127, page), expected);
        for (u32 page : {2u, pages - 3})
            EXPECT_TRUE(job.IsErased(Dut1, 127, page));
    }
}

// The last page of the re-mark block lists the bad blocks as 32-bit numbers, high byte first, with
// zeros behind them. The module stays loaded for the second set of devices, so the zeros show that
// nothing of 3 and 0x1F2 is left over.
TEST(ReMarkBlock, ListsOnlyThePresentDevicesBadBlocks)
{
    Job job(0xEE);
    ASSERT_TRUE(job.PatternBlocks(1).KeepModule().BadBlocks(Dut1, {3, 0x1F2}).ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 1023, 63), StartsWithBytes("\0\0\0\x03\0\0\x01\xF2\0\0\0\0"));

    ASSERT_TRUE(job.NewDevices().BadBlocks(Dut1, {9}).ProgramAndVerify());
    EXPECT_THAT(job.Page(Dut1, 1023, 63), StartsWithBytes("\0\0\0\x09"));
    EXPECT_THAT(job.Page(Dut1, 1023, 63), IsFilled(4, 2108, 0x00));
}

// With 19 bad blocks image block 107 lands on 126, next to the re-mark block at 127. A twentieth
// would put both on 127, which ends the job.
TEST(ReMarkBlock, IsNotSharedWithAnImageBlock)
{
    Job job = SmallJob(0xEE);
    EXPECT_TRUE(job.Select(107).BadRun(Dut1, 20, 19).ProgramAndVerify());
    EXPECT_FALSE(job.NewDevices().BadRun(Dut1, 20, 20).Program());
    EXPECT_THAT(job, EndedWithError(40));
}

TEST(ReMarkBlock, KeepsItsWholeBlockNumberOnALargeDevice)
{
    // Logical block 65600 - 20 is the re-mark block; cut to 16 bits it would be 44, an image block.
    Job job(0xEE);
    // Forty-five blocks make 44 the last image block, the one that a shortened number would hit.
    job.Geometry({.blocks = 65600, .pagesPerBlock = 8, .mainWords = 512, .spareWords = 16}).PatternBlocks(45);
    ASSERT_TRUE(job.Parameter("Check BB Marker In DataFile", 0).ProgramAndVerify());
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 44, 44));
    EXPECT_THAT(job.Page(Dut1, 65599, 0), StartsWithBytes("RE-MARK BAD BLOCK"));
}

TEST(ReMarkBlock, ASocketOutOfPlayNeverEndsTheJobOfTheOthers)
{
    // DUT 1's last image block would share the device's last block with the re-mark block, but a failed page has
    // already taken that socket out of the job.
    Job job = SmallJob(0xEE);
    job.Select(107).BadRun(Dut1, 20, 20).Plant(Dut1, {Fault::Program, 1, 0}).Program();
    EXPECT_EQ(job.ErrorCode(), 0u);
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1));
    // The socket must be recorded as failed by programming, which is where the planted page fault
    // takes it out.
    EXPECT_EQ(job.FailedOperation(Dut1), OP_PROGRAM);
    for (int dut : {Dut2, Dut3, Dut4})
        EXPECT_THAT(job.Page(dut, 127, 0), StartsWithBytes("RE-MARK BAD BLOCK")) << "DUT index " << dut;
}

// Each partition shifts by its own bad blocks. On Dut2, 2 and 3 move to the boot reserve 4 and 5,
// the tokens move up by one into 11, and the OS image starts anew at 12. Image blocks 4, 5 and 11
// belong to the reserves and are not programmed.
TEST(PalmPartitions, SkipIntoTheirOwnReserves)
{
    Job job = SmallJob(0x5D);
    job.PatternBlocks(14).Parameters(PalmLayout(2, 1, 6, 12));
    ASSERT_TRUE(job.BadBlocks(Dut2, {2, 3, 6, 12}).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 2, 3, 6, 7, 8, 9, 10, 12, 13));
    ExpectPlaces(job, Dut2, {{1, 1}, {2, 4}, {3, 5}, {6, 7}, {10, 11}, {12, 13}});

    // A read takes the reserves' blocks from the top of the device.
    ASSERT_TRUE(job.Preload(Dut2, 126, 0, BytesOf("top")).BadBlocks(Dut2, {127}).Read(Dut2));
    EXPECT_TRUE(ReadGave(job, 3, 3));
    // Image block 4 is the first reserve block. Counting from the top, 127 is bad, so its data
    // comes from 126.
    EXPECT_THAT(job.ReadBack(), HasBytesAt(4 * kSmallDevice.BlockBytes(), "top"));
}

TEST(PalmPartitions, RejectMoreBadBlocksThanAReserveHolds)
{
    Job job = SmallJob(0x5D);
    job.Parameters(PalmLayout(2, 1, 6, 12));
    // Dut1 has three bad blocks against a boot reserve of two, and Dut2 two against a tokens
    // reserve of one. Bad blocks inside a reserve count too. Dut3 has one per partition and
    // passes.
    EXPECT_FALSE(job.BadBlocks(Dut1, {1, 2, 5}).BadBlocks(Dut2, {6, 11}).BadBlocks(Dut3, {5, 11, 12}).PowerCycle());
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1, Dut2));
    EXPECT_THAT(job, Logged("too many bad blocks#3 in bootcode partition on DUT1"));
    EXPECT_THAT(job, Logged("too many bad blocks#2 in tokens partition on DUT2"));
}

TEST(SkipVariants, APartitionMayEndBeyondTheDevice)
{
    Job palm = SmallJob(0x5D);
    // The tokens reserve ends at the OS start, so the data stops at 0xFFFFFF0A - 0xFFFFFF00 = 10
    // and 9 is the last block selected. Sums of such large values can wrap in 32 bits.
    EXPECT_TRUE(palm.Parameters(PalmLayout(0, 0xFFFFFF00, 6, 0xFFFFFF0A)).PowerCycle());
    EXPECT_TRUE(palm.IsSelected(9));
    EXPECT_FALSE(palm.IsSelected(10));

    Job phoenix = SmallJob(0xCB);
    EXPECT_TRUE(phoenix.Parameter(kPhoenixLength, 0xFFFFFFF0).PowerCycle());
    EXPECT_TRUE(phoenix.IsSelected(127));
}

/// A host that stops a scheme at its first selection of a block beyond the device, so that a loop which would run on
/// for billions of calls fails at once.
class FencedHost : public sim::Host {
public:
    // Copies the block count once, so the geometry must have its final value before a host is
    // built.
    FencedHost(sim::JobDescription& job, sim::Board& board)
        : sim::Host(job, board), m_blocks(job.device.geometry.blocks)
    {}

    void BlockSelectSet(BlockMap map, u32 block, bool selected) override
    {
        // The test comes before the call to the base class, so a block out of range never reaches
        // the simulated selection.
        if (block >= m_blocks)
            throw std::out_of_range(Format("block %u of %u selected", block, m_blocks));
        sim::Host::BlockSelectSet(map, block, selected);
    }

private:
    u32 m_blocks;
};

TEST(SkipVariants, SelectNoBlockBeyondTheDevice)
{
    // An offset of 108 and 20 blocks for bad ones add up to 128, the whole device, which leaves
    // zero image blocks.
    const struct {
        u32 id;
        Settings settings;
    } cases[] = {
        {0x5D, PalmLayout(0, 0xFFFFFF00, 6, 0xFFFFFF0A)},
        {0xCB, {{kPhoenixLength, 0xFFFFFFF0}}},
        // No block is left for the image, so there is no last one to select.
        {0x48, {{"device blocks offset", 108}}},
    };
    for (const auto& [id, settings] : cases) {
        Rig rig;
        rig.job.device.geometry.blocks = 128;
        // Must follow the line that sets 128 blocks, as the host keeps its own copy. It is also
        // declared before the scheme and is therefore destroyed after it.
        FencedHost host(rig.job, rig.board);
        rig.job.parameters["Bad block handling type"] = id;
        for (const auto& [name, value] : settings)
            rig.job.parameters[name] = value;
        LM_Phapi::LMRegisterAPI(&host);
        host.ResetSelection();

        // Device and image blocks, pages, bad blocks allowed, main and spare words, host, bus bits, no die regions
        const BadBlockMgr::BB_SCHEME_PARAMS params = {128, 128, 64, 20, 2048, 64, &host, 8, 0, 0, 0, 0, 0};
        const std::unique_ptr<BadBlockMgr> scheme(BadBlockMgr::Construct(&params, nullptr));
        // A block beyond the device makes the host throw from within Initialize, and the check
        // reports it for this scheme.
        EXPECT_NO_THROW(scheme->Initialize()) << std::hex << id;
    }
}

// Blocks 0 to 7 take the first four image blocks, and the file system follows from block 8 with
// the length set, here three. On Dut1, bad block 2 moves image block 2 to 3, bad block 7 has no
// effect, and bad block 9 moves image block 5 to 10.
TEST(Phoenix, StartsTheFileSystemAtBlock8)
{
    Job job = SmallJob(0xCB, kSmallPageDevice);
    ASSERT_TRUE(job.Parameter(kPhoenixLength, 3).BadBlocks(Dut1, {2, 7, 9}).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(0, 1, 3, 4, 8, 10, 11));
    ExpectPlaces(job, Dut1, {{2, 3}, {4, 8}, {5, 10}});

    // The last logical blocks lie beyond the device, which must not end a full read.
    ASSERT_TRUE(job.Read(Dut1, 128));
    EXPECT_TRUE(ReadGave(job, 5, 5));
}

TEST(Phoenix, RejectsASocketWhosePartitionOverflows)
{
    // From block 8 on there are 120 blocks, so a length of 120 - room leaves exactly room spare
    // ones.
    for (u32 room : {16u, 25u}) {
        Job job = SmallJob(0xCB);
        job.MaxBad(40).Parameter(kPhoenixLength, 120 - room);
        // Dut1 has three good blocks left of the first eight and needs four. Dut2 fills both
        // partitions to the limit, four bad below block 8 and room above. Dut3 has one too many
        // above.
        job.BadRun(Dut1, 3, 5).BadRun(Dut2, 4, 4 + room).BadRun(Dut3, 8, room + 1);
        EXPECT_FALSE(job.PowerCycle());
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut1, Dut3));
        EXPECT_THAT(job, Logged("Not enough blocks in partition 0 on skt 4"));
        EXPECT_THAT(job, Logged("Not enough blocks in partition 1 on skt 2"));
    }
}

// Blocks 2 to 5 are copied to the same places without shifting. Block 3 is bad on Dut2 alone, but
// it is left out on Dut1 as well.
TEST(ReadBack, CopiesBlockForBlockWhatIsGoodInAllSockets)
{
    Job job = SmallJob(0x8C);
    ASSERT_TRUE(job.Parameters({{kFrom, 2}, {kTotal, 4}}).BadBlocks(Dut2, {3}).ProgramAndVerify());
    EXPECT_THAT(job.ProgrammedBlocks(Dut1), ElementsAre(2, 4, 5));
    ExpectPlaces(job, Dut2, {{2, 2}, {4, 4}});
}

// Blocks 5 to 7 are read to the places 0 to 2. Bad block 6 keeps its place, filled with 0xFF; with
// the option to read bad blocks it gives zeros here.
TEST(ReadBack, MovesARangeToTheStartOfTheImage)
{
    Job job = SmallJob(0x8C);
    ASSERT_TRUE(job.BadBlocks(Dut1, {6}).ProgramAndVerify());
    const std::size_t block = kSmallDevice.BlockBytes();

    ASSERT_TRUE(job.Parameters({{kMove, 1}, {kFrom, 5}, {kTotal, 3}}).Read(Dut1));
    EXPECT_TRUE(ReadGave(job, 0, 5));
    EXPECT_THAT(job.ReadBack(), IsFilled(block, block));
    EXPECT_TRUE(ReadGave(job, 2, 7));

    ASSERT_TRUE(job.Parameter("BBM RB: Read Bad Blocks", 1).Read(Dut1));
    EXPECT_THAT(job.ReadBack(), IsFilled(block, block, 0x00));
}

TEST(ReadBack, BringsARangeIntoTheDevice)
{
    // From 100 to the last block, 127, are 28 blocks. A total of 0 means up to the end, and so
    // does one that is too large, though 100 + 0xFFFFFFF0 wraps to 84 in 32 bits. A start of 128
    // is beyond the device and becomes 0.
    const std::pair<Settings, const char*> cases[] = {
        {{{kMove, 1}, {kFrom, 100}}, "#100th ~ #127th blocks of the chip will located from 0th ~ #27th"},
        {{{kFrom, 100}, {kTotal, 0}}, "Only blocks #100th ~ #127th"},
        {{{kFrom, 100}, {kTotal, 0xFFFFFFF0}}, "Only blocks #100th ~ #127th"},
        {{{kFrom, 128}, {kTotal, 5}}, "Only blocks #0th ~ #4th"},
    };
    for (const auto& [settings, line] : cases) {
        Job job = SmallJob(0x8C);
        ASSERT_TRUE(job.Parameters(settings).PowerCycle());
        EXPECT_THAT(job, Logged(line));
    }
}

} // namespace
