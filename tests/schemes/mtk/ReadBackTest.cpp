// What a read of a device that a partitioned MTK scheme has written gives back.

#include "tests/schemes/mtk/Target.h"

namespace {

struct ReadCase {
    const char* name;
    u32 scheme;
    sim::Geometry device;
    std::function<void(Job&)> layout;
    std::vector<u32> stored; ///< logical blocks whose plain page the devices hold as the image has it
    std::vector<u32> badBlocks;
};

constexpr sim::Geometry kSmallPages = {.blocks = 560, .pagesPerBlock = 16, .mainWords = 512, .spareWords = 16};
constexpr sim::Geometry kWide2048 = {
    .blocks = 560, .pagesPerBlock = 16, .mainWords = 2048, .spareWords = 64, .busBits = 16};
constexpr sim::Geometry kWide1024 = {
    .blocks = 560, .pagesPerBlock = 16, .mainWords = 1024, .spareWords = 32, .busBits = 16};
constexpr sim::Geometry kWideSmallPages = {
    .blocks = 560, .pagesPerBlock = 16, .mainWords = 256, .spareWords = 8, .busBits = 16};
constexpr sim::Geometry k1024Bytes = {.blocks = 560, .pagesPerBlock = 16, .mainWords = 1024, .spareWords = 32};
constexpr sim::Geometry k4096Bytes = {.blocks = 560, .pagesPerBlock = 16, .mainWords = 4096, .spareWords = 128};
constexpr sim::Geometry kLittleSmallPages = {.blocks = 128, .pagesPerBlock = 16, .mainWords = 512, .spareWords = 16};
constexpr sim::Geometry kLittleWide2048 = {
    .blocks = 128, .pagesPerBlock = 16, .mainWords = 2048, .spareWords = 64, .busBits = 16};

const std::function<void(Job&)> kFileTransfer = [](Job& job) { CodeFlagLayout(job); };
const std::function<void(Job&)> kFdm45 = [](Job& job) { CodeFlagLayout(job, /*fdm45*/ true); };
const std::function<void(Job&)> kFormat4 = [](Job& job) { Format4Layout(job, 2); };
const std::function<void(Job&)> kFormat5 = [](Job& job) { Format5Layout(job); };
const std::vector<u32> kFileTransferBlocks = {1, 2, 6, 10, 16, 19, 21};
const std::vector<u32> kFormat4Blocks = {3, 6, 9, 14, 16};
const std::vector<u32> kFormat5Blocks = {3, 7, 10, 18, 21, 24, 27};

Job JobOf(const ReadCase& row)
{
    Job job(row.scheme);
    row.layout(job.Geometry(row.device));
    // The patterns of a little image keep clear of the mark of 2048-byte pages only.
    job.Parameter("Check BB Marker In DataFile", 0);
    if (row.device.busBits == 16 && row.scheme != 0x63 && row.scheme != 0x9D)
        job.Image(Swapped(job.Image()));
    job.BadBlocks(Dut1, row.badBlocks);
    return job;
}

// Region pages that keep clear of the mark. In DUT 1 the block that each region's marker or table would take is bad, so
// that the read must find it one block further on, where the program put it.
TEST(MtkReadBack, GivesTheImageBackWhereTheRegionPagesLeaveTheMarkAlone)
{
    const ReadCase rows[] = {
        {"0x63, small pages", 0x63, kSmallPages, kFileTransfer, kFileTransferBlocks, {1, 16, 17, 272, 559}},
        {"0x63, 16-bit", 0x63, kWide2048, kFileTransfer, kFileTransferBlocks, {1, 16, 17, 272, 559}},
        {"0x9D, small pages", 0x9D, kSmallPages, kFdm45, kFileTransferBlocks, {3, 16, 272, 273, 558}},
        {"0xB2 format 4, small pages", 0xB2, kSmallPages, kFormat4, kFormat4Blocks, {3, 32, 33, 288, 559}},
        {"0xB9 format 4, 16-bit", 0xB9, kWide1024, kFormat4, kFormat4Blocks, {3, 32, 288, 289}},
        {"0xB9 format 5, small pages", 0xB9, kLittleSmallPages, kFormat5, kFormat5Blocks, {4, 70, 90, 127}},
    };
    for (const ReadCase& row : rows) {
        SCOPED_TRACE(row.name);
        Job job = JobOf(row);
        ASSERT_TRUE(job.ProgramAndVerify());
        for (int dut : {Dut1, Dut2}) {
            SCOPED_TRACE(Format("DUT index %d", dut));
            const std::vector<u32> held = Placement(job, dut, 0, job.Geometry().blocks);
            ASSERT_TRUE(job.Read(dut));
            for (u32 block : row.stored) {
                ASSERT_NE(held[block], kNone) << "image block " << block << " is in no device block";
                EXPECT_THAT(job.ReadBack(), HasBytesAt(OffsetOf(job, block, 7), FromImage(job, block, 7)))
                    << "image block " << block;
            }
        }
    }
}

// Where the marker layout codes from spare byte 0 (a page that the format codes as one sector, on a device that marks
// in spare word 0), a written device's marker or table pages read as bad-block marks. A read would then place the file
// system one block off and pass; it fails the socket instead and names the blocks. A program, which finds the devices
// blank, serves a socket whose region begins with a bad block as before.
TEST(MtkReadBack, FailsASocketWhoseRegionPagesReadAsMarksAndNamesTheBlocks)
{
    const ReadCase rows[] = {
        {"0x63, 16-bit small pages", 0x63, kWideSmallPages, kFileTransfer, {}, {16}},
        {"0x9D, 1024 bytes a page", 0x9D, k1024Bytes, kFdm45, {}, {5, 272}},
        {"0xB2 format 4, 4096 bytes a page", 0xB2, k4096Bytes, kFormat4, {}, {32}},
        {"0xB9 format 5, 16-bit, 4096 bytes a page", 0xB9, kLittleWide2048, kFormat5, {}, {70}},
    };
    const char* named[] = {"blocks 16, 272", "blocks 16, 272", "blocks 32, 288", "blocks 70, 90"};
    for (std::size_t index = 0; index < std::size(rows); ++index) {
        const ReadCase& row = rows[index];
        SCOPED_TRACE(row.name);
        Job job = JobOf(row);
        ASSERT_TRUE(job.ProgramAndVerify());
        EXPECT_THAT(job, testing::Not(Logged("cannot be placed")));
        EXPECT_FALSE(job.Read(Dut2));
        EXPECT_TRUE(job.Rejected(Dut2)) << testing::PrintToString(job);
        EXPECT_EQ(job.ErrorCode(), 0u);
        EXPECT_THAT(job, Logged(Format("The file system cannot be placed: %s read as bad, as the region pages of a "
                                       "written device do on Skt3",
                                       named[index])));
    }
}

} // namespace
