/*
 * Checks that header copies, boot copies and filesystem partitions each skip bad blocks on their
 * own, and that the bad blocks are kept in a bitmap on the device. IceraJob prepares a job, and
 * CheckedPage reads a page back in the target's byte order and compares its parity with Hamming or
 * BchRegister, which compute the codes bit by bit. Detection mode 1 takes the bad blocks from the
 * bitmap, so a test must program a device before it can power up in that mode.
 */
#include "bbm/Fields.h"
#include "tests/support/Job.h"

namespace {

using testing::ElementsAre;

constexpr u32 kHamming = 0x98, kBch = 0xF0;
constexpr const char* kHeaderCopies = "ICERA: Header Copies";
constexpr const char* kMaxInHeader = "ICERA: Max BB in Header Area";

Job IceraJob(u32 id, sim::Geometry geometry = {.blocks = 128, .pagesPerBlock = 8})
{
    Job job(id);
    job.Geometry(geometry).PatternBlocks(40);
    return job;
}

Job& TwoPartitions(Job& job)
{
    return job.Parameter("ICERA: Filesystem 1st Partition Blocks", 6)
        .Parameter("ICERA: Filesystem 2nd Partition Start Block", 24);
}

u64 Hamming(ConstBytes fragment)
{
    // The eight values differ and each has at least two bits set, so a single wrong bit changes
    // the low four bits of the code, and the upper bits give its byte. Bit 0 of byte 2 contributes
    // 0x2D.
    constexpr u32 kChecksOfBit[] = {0xD, 0x7, 0xC, 0xA, 0x6, 0x9, 0x5, 0x3};
    u64 code = 0;
    for (u32 bit = 0; bit < 8 * fragment.size(); ++bit) {
        if (fragment[bit / 8] >> bit % 8 & 1)
            code ^= bit / 8 << 4 | kChecksOfBit[bit % 8];
    }
    return code;
}

u64 BchRegister(ConstBytes message)
{
    u64 state = 0;
    // Message bits enter lowest first and the register shifts right. The mask is below 2^52, so
    // the state is too, and the top 12 bits of the eight stored bytes must be zero.
    for (u32 bit = 0; bit < 8 * message.size(); ++bit)
        state = state >> 1 ^ ((state ^ message[bit / 8] >> bit % 8) & 1 ? 0x974798D860000 : 0);
    return state;
}

/// A page of 2112 bytes as the target sees it, after checking its four fragments.
std::vector<u8> CheckedPage(Job& job, u32 id, int dut, u32 block, u32 number)
{
    std::vector<u8> page = job.Page(dut, block, number);
    // The codes are defined on the target's byte order, so a 16-bit page has its pairs swapped
    // before any check.
    if (job.Geometry().busBits == 16)
        SwapPairs(page);
    for (u32 fragment = 0; fragment < 4; ++fragment) {
        // Fragments of 528 bytes run across the main and spare areas, so the fourth, from byte
        // 1584 to 2111, contains the codes of all four. Its own code starts at 2104, which is its
        // byte 520: BCH stops before it and Hamming counts its two bytes as zero. The fourth code
        // therefore depends on the other three.
        std::vector<u8> covered(page.begin() + 528 * fragment, page.begin() + 528 * (fragment + 1));
        if (fragment == 3 && id == kBch)
            covered.resize(520);
        else if (fragment == 3)
            covered[520] = covered[521] = 0;
        PageReader stored(page);
        stored.At(2056 + 16 * fragment);
        EXPECT_EQ(stored.Le(id == kBch ? 8 : 2), id == kBch ? BchRegister(covered) : Hamming(covered)) << fragment;
    }
    return page;
}

TEST(Icera, HeaderNamesTheBootCopiesAndTheBitmapIsReadBack)
{
    for (auto [id, bits] : {std::pair{kHamming, 8u}, {kHamming, 16u}, {kBch, 8u}, {kBch, 16u}}) {
        SCOPED_TRACE(testing::Message() << id << " on " << bits << " bits");
        Job job = IceraJob(id, {128, 8, 2048 * 8 / bits, 64 * 8 / bits, bits});
        job.Parameter("ICERA: Boot Code Blocks", 2).BadBlocks(Dut2, {4, 9, 16}).Mark(Dut2, 127, 0, 2048);
        // Known header bytes make the checksum predictable, and the bytes from 60 on show that
        // image data behind the header survives.
        job.Patch(3, 0, 0, std::vector<u8>(60, 0)).Patch(3, 0, 4, {0x40, 0x40, 0x00, 0x00}).Patch(3, 0, 60, {1, 2});
        ASSERT_TRUE(job.ProgramAndVerify());

        const std::vector<u8> header = CheckedPage(job, id, Dut2, 3, 0);
        // The boot copies have two blocks each and start at 5, 7, 10 and 12: bad block 4 delays
        // the first, and 9 falls between the second and third.
        EXPECT_THAT(header,
                    HasBytesAt(16, {128, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 7, 0, 0, 0, 10, 0, 0, 0, 12, 0, 0, 0}));
        EXPECT_EQ(header[56], id == kBch ? 13 : 0);
        // 0x404000 + (128 + 3 + 5 + 7 + 10 + 12) * 0x100 = 0x40E500, and 0x40F200 with the 13.
        EXPECT_EQ(PageReader(header).Le32(), id == kBch ? ~0xF240u : ~0xE540u);
        EXPECT_THAT(job.Page(Dut2, 3, 0), HasBytesAt(60, {1, 2}));

        std::vector<u8> bitmap(2048);
        // One bit stands for each block, lowest first: block 4 is 0x10 in byte 0, 9 is 0x02 in
        // byte 1, 16 is 0x01 in byte 2 and 127 is 0x80 in byte 15.
        bitmap[0] = 0x10, bitmap[1] = 0x02, bitmap[2] = 0x01, bitmap[15] = 0x80;
        EXPECT_THAT(CheckedPage(job, id, Dut2, 0, 1), StartsWithBytes(bitmap));
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, 13, 11));
        // Image block 11 moved by two, but 16 by just one, because the filesystem starts its own
        // count of skipped blocks.
        EXPECT_TRUE(job.HoldsImageBlock(Dut2, 17, 16));

        // Only the bitmap can tell this mark from data.
        const std::string before = job.Listing(Dut2);
        job.Mark(Dut2, 100, 0, 2048).Parameter("bad block detection", 1);
        ASSERT_TRUE(job.Run({Operation::Erase, Operation::Program, Operation::Verify}));
        EXPECT_THAT(job, Logged("Skt3 bad blocks= < 4> 4, 9, 16, 127,"));
        EXPECT_EQ(job.Listing(Dut2), before);
    }
}

TEST(Icera, ReadBackNeedsEveryCopyWhole)
{
    for (u32 id : {kHamming, kBch}) {
        Job job = IceraJob(id);
        // An erased device has no bitmap to read, so this mode must fail on it.
        EXPECT_FALSE(job.Parameter("bad block detection", 1).PowerCycle()) << "blank";
        ASSERT_TRUE(job.Parameter("bad block detection", 2).Program());
        // One flipped bit in the copy in block 3 fails the power-up, although the other copies are
        // intact.
        EXPECT_FALSE(job.Parameter("bad block detection", 1).Plant(Dut4, {Fault::Flip, 3, 1, 600, 0x04}).PowerCycle());
        EXPECT_THAT(job, Logged("BB_TableAnalyzeResult ECC mismatch!"));
    }
}

TEST(Icera, WithoutHeadersTheMarksAreScanned)
{
    Job job = IceraJob(kHamming);
    // Without header copies there is no bitmap, so mode 1 still finds block 1 by its mark.
    job.Parameter(kHeaderCopies, 0).Parameter("bad block detection", 1).BadBlocks(Dut1, {1});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 2, 1));
}

TEST(Icera, EachAreaSkipsUpToItsOwnLimit)
{
    Job job = IceraJob(kHamming);
    TwoPartitions(job).Parameter(kMaxInHeader, 1);
    // Dut1 is exactly at each limit: one bad block among the headers, eight among the boot copies,
    // two in the first partition. The other three sockets each exceed one limit by one.
    job.BadBlocks(Dut1, {2, 16, 22, 24}).BadRun(Dut1, 4, 8);
    job.BadBlocks(Dut2, {1, 3}).BadRun(Dut3, 7, 9).BadBlocks(Dut4, {16, 17, 23});
    job.Run({Operation::Blank, Operation::Program, Operation::Verify});

    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2, Dut3, Dut4));
    EXPECT_THAT(job, Logged("bad blocks(2) within header copy area on DUT3, only #1 BB allowed"));
    EXPECT_THAT(job, Logged("bad blocks(9) within boot code copy area on DUT2, only #8 BB allowed"));
    EXPECT_THAT(job, Logged("bad blocks(3) within FS partition(0) on DUT1, only #2 BB allowed"));
    EXPECT_THAT(job.Page(Dut1, 3, 0), HasBytesAt(20, {3, 0, 0, 0, 12}));
    // Image block 4 starts the boot area anew at block 12, which puts 7 at 15. In the first
    // partition, bad blocks 16 and 22 move its last block from 21 to 23, and the second partition
    // starts again from 24.
    for (auto [logical, physical] : {std::pair{7, 15}, {16, 17}, {21, 23}, {24, 25}})
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, physical, logical));
}

TEST(Icera, APartitionThatDoesNotStartBehindTheOneBeforeEndsTheList)
{
    // Partition 1 holds blocks 16 to 21; the rest of the image area is deselected unless a later partition holds it.
    for (auto [second, used] : {std::pair{24u, true}, {16u, false}, {10u, false}}) {
        Job job = IceraJob(kHamming);
        job.Parameter("ICERA: Filesystem 1st Partition Blocks", 6)
            .Parameter("ICERA: Filesystem 2nd Partition Start Block", second)
            .Parameter("ICERA: Filesystem 2nd Partition Blocks", 3)
            .Parameter("ICERA: Filesystem 3rd Partition Start Block", 30);
        ASSERT_TRUE(job.PowerCycle());
        for (auto [block, selected] : {std::pair{21u, true}, {22u, false}, {24u, used}, {27u, false}, {30u, used}})
            EXPECT_EQ(job.IsSelected(block), selected) << second << ", block " << block;
    }
}

TEST(Icera, DeselectsNothingBeyondTheDevicesEnd)
{
    for (u32 id : {kHamming, kBch}) {
        Job job = IceraJob(id);
        // The module hears of 100 blocks; the host's selection goes on to 127.
        job.Description().device.adjust = [](DEVPARMS&, StdNandParamsPins& params) {
            // Block 100 on is outside what the module knows, so its selection must stay as the
            // host set it.
            params.geometry.deviceBlocks = params.geometry.imageBlocks = 100;
        };
        ASSERT_TRUE(job.Parameter("ICERA: Filesystem Start Block", 120).SelectAll().PowerCycle());
        for (auto [block, selected] : {std::pair{7u, true}, {8u, false}, {99u, false}, {100u, true}, {119u, true}})
            EXPECT_EQ(job.IsSelected(block), selected) << id << ", block " << block;
    }
}

TEST(Icera, RejectsABadBlockThatTheBitmapCannotHold)
{
    Job job = IceraJob(kBch, {.blocks = 4200, .pagesPerBlock = 8, .mainWords = 512, .spareWords = 16});
    // A page of 512 bytes has bits for 4096 blocks, so 4095 uses the last one, bit 7 of byte 511,
    // and 4096 has none.
    job.BadBlocks(Dut1, {4095}).BadBlocks(Dut2, {4096}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
    EXPECT_THAT(job, Logged("Bad block 4096 on Skt3"));
    EXPECT_EQ(job.Page(Dut1, 0, 1)[511], 0x80);
}

TEST(Icera, ABootEntryBeyondTheDeviceEndsTheJob)
{
    // The second boot copy would start at block 100 + 0xFFFFFFF0, which is block 84 once cut to 32 bits.
    Job job = IceraJob(kHamming);
    job.Parameters({{kHeaderCopies, 100},
                    {"ICERA: Boot Code Blocks", 0xFFFFFFF0},
                    {"ICERA: Boot Code Copies", 0},
                    {"ICERA: Filesystem Start Block", 100}});
    job.Program();
    EXPECT_THAT(job, EndedWithError(40));
}

TEST(Icera, RefusesImpossibleSettings)
{
    // Headers and boot copies take blocks 0 to 7, so a filesystem at 7 overlaps them. Four boot
    // copies of 0x40000000 blocks make 2^32, which would be 0 once cut to 32 bits and must still
    // be refused.
    const std::tuple<const char*, u32, const char*> cases[] = {
        {kMaxInHeader, 3, "Too many BB allowed in header area!"},
        {kHeaderCopies, 1, "Too many BB allowed in header area!"},
        {"ICERA: Filesystem 2nd Partition Start Block", 30, "FS partition settings overlapped!"},
        {"ICERA: Filesystem Start Block", 7, "Filesystem start block error"},
        {"ICERA: Boot Code Blocks", 0x40000000, "Filesystem start block error"},
    };
    for (auto [name, value, text] : cases) {
        Job job = IceraJob(kHamming);
        job.Parameter(name, value).PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, text));
    }

    // The ECC starts 8 bytes into the spare area.
    Job job(kBch);
    // With 8 spare bytes, the ECC would start right at the end of the page.
    job.Geometry({.blocks = 128, .pagesPerBlock = 8, .mainWords = 520, .spareWords = 8}).PowerCycle();
    EXPECT_THAT(job, EndedWithError(553, "too small for the ECC"));
}

} // namespace
