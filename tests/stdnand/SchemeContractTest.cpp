// What StdNand owes to a scheme that uses the rarer parts of the interface.

#include "bbm/BBMgr_Skip.h"
#include "device/Device.h"
#include "include/FlashAlg64.h"
#include "tests/support/Job.h"
#include "tests/support/Rig.h"

#include <ranges>

using testing::ElementsAre;

namespace {

/// Has a page of its own at block 1, page 5 in every socket but DUT 3, and at page 6 in DUT 3 alone. Has no data at
/// all for page 3 of block 2. A block behind the image is served from the window that it is handed.
class Probe : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    // Answers in one of two ways. In gang mode data[0] stands for every socket, and null there
    // means that the page has no data. With socket pages each socket has its own pointer, and null
    // leaves that socket alone out.
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override
    {
        if (block >= m_img_blocks)
            return ServeAll(mode, data, image.Find(ImageOffset(block, page), m_page_sz_bytes));
        if (block == 2 && page == 3) {
            mode = DATA_MODE_GANG;
            data[0] = nullptr;
            return;
        }
        if (block != 1 || (page != 5 && page != 6))
            return BBMgr_Skip::PageDataGet(block, page, mode, data, image);
        // Must come before the loop, which writes through the pointers that this call has put into
        // data.
        m_pages.Serve(mode, data);
        for (int dut : kDuts) {
            data[dut][0] = static_cast<u8>(0xA0 + dut);
            // At page 5 the two sides agree for DUT 3 alone, which loses its page. At page 6 they
            // agree for the other sockets, so only DUT 3 keeps one.
            if ((dut == Dut3) == (page == 5))
                data[dut] = nullptr;
        }
    }

    // This hook and those below take their answers from job parameters. A test switches one on by
    // naming its parameter; otherwise the default given here applies.
    int TotallyErrorBitsAllowedInBlock(int) override { return Optional("block errors", kNoErrorLimit); }
    int EraseBadBlockBeforeFillWithZeros() override { return Optional("erase before zero fill", 0); }
    int GetNumBlocksPreProg() override { return Optional("first").has_value(); }
    // Returns the logical block and fills in where each socket has it: block 3 is at 4 in a socket
    // whose block 2 is bad. Asked for without "first" it would fail, but GetNumBlocksPreProg then
    // answers 0.
    u32 GetPreProgBlock(u32, u32* physical) override
    {
        BlockNumTranslate(Required("first"), physical);
        return Required("first");
    }

    // Its table is byte 1 of block 0: the one bad block. Its mark is byte 2 of page 3, or of another page it is told.
    int BB_QueryStyle() override { return Optional("style", 0); }
    // Clears what the last scan found. Without a "raising scan" parameter the optional is empty
    // and equals no count, so nothing is raised.
    int BB_InitialHandleBBMark() override
    {
        // Counted from 1 in each loaded module.
        if (++m_scans == Optional("raising scan"))
            Fail(Error::Configuration, "The scan raises");
        m_found.assign(m_dev_blocks, 0);
        return 1;
    }
    int BB_TableGetNumPages() override { return 1; }
    // Collects one bit per socket, so sockets that name the same block do not overwrite each
    // other. An erased byte reads 255, which is no block of a 64-block device, and is passed over.
    int BB_TableAnalyzeResult(int, u16** data) override
    {
        for (int dut : kDuts) {
            if (const u8 block = ReadBackPage(data[dut])[1]; block < m_dev_blocks)
                m_found[block] |= DutBit(dut);
        }
        return 0;
    }
    int BB_MarkGetNumPages(int) override { return 1; }
    int BB_MarkQueryPage(int, int, int& page, u16* expected, u16* mask) override
    {
        page = static_cast<int>(Optional("mark page", 3));
        expected[2] = 0xFF;
        mask[2] = 0xFF00;
        return 1;
    }
    // Stores the result in a byte and returns that stored byte, so the answer and the later table
    // agree.
    u16 BB_MarkAnalyzePageResult(int, int block, u16* result) override { return m_found[block] = result[2]; }
    // The table needs room for one byte per device block. The result is 1 as soon as one entry is
    // not zero.
    int BB_GetBadBlockInfo(u8* table) override
    {
        std::ranges::copy(m_found, table);
        return std::ranges::count(m_found, 0) != std::ssize(m_found);
    }

private:
    SocketPages m_pages = NewSocketPages();
    std::vector<u8> m_found;
    u32 m_scans = 0;
};

constexpr u32 kProbeId = 0x1001;
constexpr SchemeRecord kProbe = {"Probe", __FILE__, kProbeId, SchemeRecord::Construct<Probe>};

Job ProbeJob(sim::Controller controller = kAccelerated)
{
    // A static of the function, so the scheme is registered at the first call and not again for
    // each job.
    [[maybe_unused]] static const int registered = BadBlockMgr::AddBBScheme(QueryBBScheme<kProbe>);
    Job job(kProbeId);
    job.Blocks(64).PatternBlocks(4).Controller(controller);
    return job;
}

TEST(SocketPages, GoToTheirOwnSocketsAndFailThem)
{
    for (sim::Controller controller : {kStandard, kAccelerated}) {
        Job job = ProbeJob(controller);
        ASSERT_TRUE(job.Flag(DeviceFlag::DataCycleBeforeSocketSwitch).ProgramAndVerify());
        // The first byte is 0xA0 plus the socket's index, so DUT 2 shows 0xA1 and DUT 3 0xA2. It
        // tells whose page arrived.
        EXPECT_THAT(job.Page(Dut2, 1, 5), StartsWithBytes("\xA1\xFF"));
        EXPECT_THAT(job.Page(Dut3, 1, 6), StartsWithBytes("\xA2\xFF"));
        EXPECT_TRUE(job.IsErased(Dut3, 1, 5) && job.IsErased(Dut2, 1, 6));

        // In each case the next page leaves the faulty socket out.
        for (auto [dut, page] : {std::pair{Dut3, 4u}, {Dut2, 5u}}) {
            // DUT 3 has no page 5 and DUT 2 no page 6, so each fault lies right before a page that
            // leaves its socket out. The failure must still be noticed, and is named at the page
            // after it.
            Job faulty = ProbeJob(controller);
            faulty.Plant(dut, {Fault::Program, 1, page}).Program();
            EXPECT_THAT(faulty.FailedDuts(), ElementsAre(dut));
            EXPECT_EQ(faulty.FailedAddress(dut), AddressOf(1, page + 1));
        }
        for (u32 atOnce : {0, 1}) {
            Job flipped = ProbeJob(controller);
            flipped.Parameter("Verify After Programming", atOnce).Plant(Dut4, {Fault::Flip, 1, 5, 9, 1});
            flipped.ProgramAndVerify();
            EXPECT_THAT(flipped.FailedDuts(), ElementsAre(Dut4));
            // A socket page is blamed to the byte: the flip at byte 9 adds 9 to the page address,
            // whether the verify follows at once or later.
            EXPECT_EQ(flipped.FailedAddress(Dut4), AddressOf(1, 5) + 9);
        }
    }
    // The streaming controller does not program under this scheme; the job ends with an error.
    Job streamed = ProbeJob(kStreaming);
    streamed.Program();
    EXPECT_THAT(streamed, EndedWithError(552, "SS not compatible with this BBM"));
}

TEST(SocketPages, AFailedOneEndsTheProgramWhenTheHostSaysStop)
{
    for (sim::Controller controller : {kStandard, kAccelerated}) {
        for (Fault::Kind kind : {Fault::Program, Fault::Hang}) {
            SCOPED_TRACE(testing::Message()
                         << (controller.version == kStandard.version ? "direct" : "engine") << ", kind " << kind);
            // With no socket parked for the page, the host's answer alone decides.
            Job job = ProbeJob(controller);
            // Only DUT 3 goes without page 5, so leaving it out gives both remaining sockets a
            // page there.
            job.Sockets({Dut1, Dut2}).Description().stopAtFirstFailure = true;
            EXPECT_FALSE(job.Plant(Dut2, {kind, 1, 5}).Program());
            EXPECT_EQ(job.Report().operations.back().result, static_cast<int>(Result::ProgramFailed));
            EXPECT_EQ(job.FailedOperation(Dut2), OP_PROGRAM);
            // The healthy socket stops too: the failure in block 1 keeps the program from reaching
            // block 2.
            EXPECT_TRUE(job.IsErased(Dut1, 2));
        }
    }
}

/// Gives page 2 of block 1 to every socket but DUT 3, each socket its own copy of what the host puts in the window,
/// and pages 61 and 62 to no socket at all.
class FetchedSocketPage : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;

    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override
    {
        const bool toNone = page == 61 || page == 62;
        if (block != 1 || (page != 2 && !toNone))
            return BBMgr_Skip::PageDataGet(block, page, mode, data, image);
        const u64 offset = ImageOffset(block, page);
        // Works on a copy, so the window description that the caller passed in stays as it was.
        ImagePageInfo at = image;
        at.beg_data_p = image.Find(offset, m_page_sz_bytes);
        // Has to precede the copies: the host puts the page into the window here, and each
        // socket's copy is taken from there.
        m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &at, m_page_sz_bytes);
        for (int dut : kDuts)
            m_pages.CopyOf(dut, at.beg_data_p);
        // Sets the pointers first; the nulls below then take single sockets, or the whole row, out
        // again.
        m_pages.Serve(mode, data);
        data[Dut3] = nullptr;
        if (toNone)
            std::fill_n(data, MAX_SOCKET_NUM, nullptr);
    }

private:
    SocketPages m_pages = NewSocketPages();
};

constexpr SchemeRecord kFetchedSocketPage = {"Fetched socket page", __FILE__, 0x1005,
                                             SchemeRecord::Construct<FetchedSocketPage>};

TEST(SocketPages, LeaveASocketWithoutAPageUntouchedOnEveryPath)
{
    [[maybe_unused]] static const int registered = BadBlockMgr::AddBBScheme(QueryBBScheme<kFetchedSocketPage>);
    for (sim::Controller controller : {kStandard, kAccelerated, kStreaming}) {
        Job job(kFetchedSocketPage.id);
        ASSERT_TRUE(job.Blocks(64).PatternBlocks(4).Controller(controller).ProgramAndVerify());
        EXPECT_TRUE(job.IsErased(Dut3, 1, 2));
        // Pages 61 and 62 went to nobody, so they stay erased, while their neighbours 60 and 63
        // must arrive intact.
        EXPECT_TRUE(job.IsErased(Dut2, 1, 61) && job.IsErased(Dut2, 1, 62));
        // Page 63 follows two pages that start nothing, so the stream has had no time to load it.
        for (u32 page : {2, 60, 63})
            EXPECT_TRUE(std::ranges::equal(job.Page(Dut2, 1, page), job.ImagePage(1, page))) << page;
        // Going without one page does not drop a socket: DUT 3 takes part again in the next block.
        EXPECT_TRUE(job.HoldsImageBlock(Dut3, 2, 2));
    }
}

TEST(SocketPages, AFailedOneEndsTheStreamWhenTheHostSaysStop)
{
    [[maybe_unused]] static const int registered = BadBlockMgr::AddBBScheme(QueryBBScheme<kFetchedSocketPage>);
    // The window starts behind a block that is left out, so the host takes its checksum from this pass.
    Job job(kFetchedSocketPage.id);
    job.Blocks(64).PatternBlocks(4).Controller(kStreaming).Deselect(0).Sockets({Dut1, Dut2});
    job.Description().stopAtFirstFailure = true;
    EXPECT_FALSE(job.Plant(Dut2, {Fault::Program, 1, 2}).Program());
    // The stop is an ordinary program failure and not a fatal error, so no error code is left
    // behind.
    EXPECT_EQ(job.ErrorCode(), 0u);
    EXPECT_EQ(job.Report().operations.back().result, static_cast<int>(Result::ProgramFailed));
    EXPECT_TRUE(job.IsErased(Dut1, 2));
}

TEST(EmptyPages, AreLeftOutAndNamedByNoFailure)
{
    for (sim::Controller controller : {kStandard, kAccelerated}) {
        Job job = ProbeJob(controller);
        // The flip sits in page 2, right before the page without data. The failure must name page
        // 2 and not the skipped page 3.
        job.Plant(Dut4, {Fault::Flip, 2, 2, 9, 1}).ProgramAndVerify();
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut4));
        EXPECT_EQ(job.FailedOperation(Dut4), OP_VERIFY);
        EXPECT_EQ(job.FailedAddress(Dut4), AddressOf(2, 2));
        EXPECT_TRUE(job.IsErased(Dut1, 2, 3));
        EXPECT_FALSE(job.IsErased(Dut1, 2, 4));
    }
}

TEST(BlockAllowance, ChargesEachBitOnce)
{
    Job job = ProbeJob();
    // The block allowance of 4 decides, because no page reaches 8. DUT 1 has 3 + 1 = 4 wrong bits
    // and passes; DUT 2 has 3 + 2 = 5, as the mask 0x03 flips two bits. Counting the bits of page
    // 5 twice would fail DUT 1 as well.
    job.Parameters({{"Error bits allowed in one page", 8}, {"block errors", 4}});
    for (u32 byte : {1, 2, 3})
        job.Plant(Dut1, {Fault::Flip, 1, 5, byte, 1}).Plant(Dut2, {Fault::Flip, 1, 5, byte, 1});
    job.Plant(Dut1, {Fault::Flip, 1, 9, 0, 0x01}).Plant(Dut2, {Fault::Flip, 1, 9, 0, 0x03}).ProgramAndVerify();
    EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));

    job.NewDevices().Controller(kStandard).ProgramAndVerify();
    EXPECT_THAT(job, EndedWithError(552, "TotallyErrorBitsAllowedInBlock not supported on KXI"));
}

TEST(PreProgramming, AnswersForItsOwnPagesOnly)
{
    for (sim::Controller controller : {kStandard, kAccelerated}) {
        Job job = ProbeJob(controller);
        job.Parameters({{"first", 3}, {"Fill bad block with zero", 1}}).BadBlocks(Dut1, {2});
        // The fault is in the last page of the pre-programmed block in DUT 2, while DUT 3 has a
        // bad block 9 to be filled with zeros. Only DUT 2 may be blamed.
        job.Mark(Dut3, 9, 0, 2048).Plant(Dut2, {Fault::Program, 3, 63}).ProgramAndVerify();
        EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2));
        EXPECT_EQ(job.FailedOperation(Dut2), OP_PROGRAM);
        EXPECT_TRUE(job.HoldsImageBlock(Dut1, 4, 3));
        EXPECT_THAT(job.Page(Dut3, 9, 1), IsFilled(0, 2112, 0x00));
        // The zero fill of block 9 stays with the socket where it is bad.
        EXPECT_TRUE(job.IsErased(Dut4, 9));
    }
}

TEST(PreProgramming, SkipsTheFreePagesOfABlockBehindTheImage)
{
    Job job = ProbeJob();
    // Block 30 lies behind the 20 blocks of the image area. Its pages are free, so the fault
    // planted on page 0 must never be met.
    job.ImageAreaBlocks(20).Parameters({{"first", 30}, {"Skip Free Pages", 1}});
    ASSERT_TRUE(job.Plant(Dut2, {Fault::Program, 30, 0}).ProgramAndVerify());
    EXPECT_TRUE(job.IsErased(Dut2, 30));
}

TEST(PreProgramming, TakesNoStatusOfTheZeroFillForItsOwn)
{
    // Every page of the pre-programmed block is free, so no page of its own is asked for its status.
    Job job = ProbeJob();
    job.ImageAreaBlocks(20).Parameters({{"first", 30}, {"Skip Free Pages", 1}, {"Fill bad block with zero", 1}});
    ASSERT_TRUE(job.BadBlocks(Dut1, {2}).ProgramAndVerify());
    // Bad block 2 shifts the pre-programmed block 30 of DUT 1 to 31.
    EXPECT_TRUE(job.IsErased(Dut1, 31));
}

TEST(ZeroFill, ErasesABadBlockFirstInTheSocketsWhereItIsBadAlone)
{
    Job job = ProbeJob();
    job.Parameters({{"Fill bad block with zero", 1}, {"erase before zero fill", 1}}).Mark(Dut1, 20, 0, 2048);
    const std::vector<u8> kept = {0x12, 0x34};
    // DUT 2 holds data in the same block, which is good there. An erase or a zero fill that
    // reached every socket would destroy it.
    ASSERT_TRUE(job.Preload(Dut2, 20, 5, kept).Program());
    EXPECT_THAT(job.Page(Dut1, 20, 1), IsFilled(0, 2112, 0x00));
    EXPECT_THAT(job.Page(Dut2, 20, 5), StartsWithBytes({0x12, 0x34, 0xFF}));
}

TEST(Scan, FollowsTheSchemesStyle)
{
    Job job = ProbeJob();
    // One mark for each style. The first writes 17 into byte 1 of block 0, the scheme's table; the
    // second is its mark in page 3; the third is at byte 2048 of page 1. Each style must report
    // its own block alone.
    job.Mark(Dut1, 0, 0, 1, 17).Mark(Dut1, 21, 3, 2).Mark(Dut1, 30, 1, 2048);
    for (auto [style, line] : {std::pair{0, "< 1> 30,"}, {1, "< 1> 21,"}, {2, "< 1> 17,"}}) {
        ASSERT_TRUE(job.Parameters({{"bad block detection", 1}, {"style", style}}).PowerCycle());
        EXPECT_THAT(job, Logged(std::string("Skt4 bad blocks= ") + line));
    }

    // The same marked device fails the power cycle with detection set to 1, but passes with 2,
    // which still logs block 30.
    job.NewDevices().Mark(Dut1, 30, 1, 2048).PowerCycle();
    EXPECT_EQ(job.FailedOperation(Dut1), OP_BAD_BLOCK_DETECTION);
    EXPECT_TRUE(job.Parameter("bad block detection", 2).PowerCycle());
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 30,"));
}

TEST(Scan, FillsTheWholeMarkPagesOfAMarkedSmallPageBlockWithZeros)
{
    Job job(0x01);
    job.Geometry(kSmallPageDevice).Blocks(64).Parameter("Fill00 to Initial BB", 1).Mark(Dut1, 20, 0, 512 + 5);
    ASSERT_TRUE(job.Program());
    for (u32 page : {0, 1})
        EXPECT_THAT(job.Page(Dut1, 20, page), IsFilled(0, 528, 0x00)) << page;
    EXPECT_TRUE(job.IsErased(Dut2, 20));
}

TEST(Scan, EndsAtAMarkPageOutsideTheDevice)
{
    // Page 64 of the last block is the one that lies outside; that of any other block is the next block's first.
    Job job = ProbeJob();
    // With 64 pages in a block, page 64 of block 30 is page 0 of block 31. The mark set there is
    // therefore reported for block 30.
    job.Parameters({{"bad block detection", 1}, {"style", 1}, {"mark page", 64}}).Mark(Dut1, 31, 0, 2);
    ASSERT_TRUE(job.PowerCycle());
    EXPECT_THAT(job, Logged("Skt4 bad blocks= < 1> 30,"));
}

TEST(PowerDown, SwitchesTheDevicesOffAlsoWhenItsScanRaises)
{
    // The host cuts the supplies itself after a fatal error, so only the module's own calls show its switch-off. The
    // power-up's scan is the first.
    Job job = ProbeJob();
    job.BeforeRun([](sim::Programmer& programmer) { programmer.TheHost().recordCalls = true; });
    job.Parameter("raising scan", 2).PowerCycle();
    EXPECT_THAT(job, EndedWithError(552, "The scan raises"));

    // From the power-down's scan on.
    const std::vector<std::string>& calls = job.Programmer().TheHost().calls;
    // Searches backwards, so it finds the last scan. The base of a reverse iterator points just
    // behind the element found, which makes the range below start with the call after that scan.
    const auto scan = std::ranges::find(calls | std::views::reverse, "BadBlockScanNotify(0)");
    ASSERT_NE(scan, calls.rend());
    const std::vector<std::string> switchOff = {Format("PinLevelSet(%u, 0)", PIN_WRITE_PROTECT), "PowerStateNotify(0)",
                                                "Supply1Set(0, 0)", "Supply2Set(0, 0)", "Supply3Set(0, 1)"};
    // Asks only that these calls are present; their order and other calls between them do not
    // matter.
    EXPECT_THAT(std::vector(scan.base(), calls.end()), testing::IsSupersetOf(switchOff));
}

TEST(Identification, NamesTheExtraIdThatDiffers)
{
    Job job(0x01);
    job.Description().device.extraIds = {0x80, 0x1D};
    job.Blocks(64).Parameters({{"extra ID: check extra IDs", 2}, {"extra ID: 1th ID value", 0x80}});
    EXPECT_TRUE(job.Parameter("extra ID: 2th ID value", 0x1D).Run({Operation::Id}));
    EXPECT_FALSE(job.Parameter("extra ID: 2th ID value", 0x1C).Run({Operation::Id}));
    // The second ID is the wrong one, and the address ends in its index 1, counted from 0.
    EXPECT_EQ(job.FailedAddress(Dut1), 0xED01u);
}

TEST(Initialize, RefusesBadSettings)
{
    const std::tuple<const char*, u32, const char*> cases[] = {
        {"Verify Level", 75, "Unexpected setting for Verify Level"},
        {"Verify After Programming", 2, "Unexpected setting for Verify After Programming"},
        {"Error bits allowed in one page", 17, "exceeds maximum of 16"},
        {"Fill00 to Initial BB", 1, "\"Fill00 to Initial BB\" can only be used in Program Job"},
        {"Bad block handling type", 5, "Unsupported Bad block handling type ID=0x 5"},
        {"Required good block area: Start block", 1025, "NeededGoodBlock area exceeds device size."},
    };
    for (auto [name, value, text] : cases) {
        Job job(0x01);
        job.Parameter(name, value).PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, text));
    }
}

TEST(Initialize, RefusesSettingsThatReachOutsideTheDeviceOrWrapAround)
{
    Job givenMark(0x01);
    givenMark.Description().device.adjust = [](DEVPARMS& parms, StdNandParamsPins&) {
        // Offsets 0 to 63 lie in the spare area, so 64 is the first one outside.
        parms.markSetting = DEVPARMS::kMarkOffsetGiven | 64; // the spare area has 64 bytes
    };
    givenMark.PowerCycle();
    EXPECT_THAT(givenMark, EndedWithError(553, "The bad block mark lies outside the spare area"));

    Job wrapped(0x01);
    // In 32 bits 0xFFFFFFF0 + 0x20 wraps to 0x10, so a check of the sum alone would accept the
    // area.
    wrapped.Parameters(
        {{"Required good block area: Start block", 0xFFFFFFF0}, {"Required good block area: Number of blocks", 0x20}});
    wrapped.PowerCycle();
    EXPECT_THAT(wrapped, EndedWithError(553, "NeededGoodBlock area exceeds device size."));

    // The descriptor of a 16-bit small page has a code for each of its first 32 words.
    Job wideSmall(0x01);
    // The spare area has 40 words, so word 32 exists and is refused only for want of a code. Word
    // 31 is the last that has one.
    wideSmall.Geometry({.pagesPerBlock = 32, .mainWords = 256, .spareWords = 40, .busBits = 16});
    wideSmall.Parameter("BB: mark position", 32).PowerCycle();
    EXPECT_THAT(wideSmall, EndedWithError(553, "Unexpected setting for BB: mark position"));
    EXPECT_TRUE(wideSmall.NewDevices().Parameter("BB: mark position", 31).PowerCycle());
}

TEST(Initialize, RefusesEveryOperationBeforeItSucceededWith553)
{
    // The host runs nothing after a failed Initialize, so the module is called here directly: never initialised, and
    // after an Initialize that failed once it had made the scheme.
    Rig rig;
    // The module gets the host twice: here for the library and below for the algorithm object.
    LM_Phapi::LMRegisterAPI(&rig.host);
    QLAlgorithm* made = AlgoCreate();
    ASSERT_NE(made, nullptr);
    made->ProgApiPtrSet(&rig.host);
    auto& nand = static_cast<FlashAlg64&>(*made);
    ImagePageInfo image;
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"PowerUp", [&] { nand.PowerUp(); }},
        {"IDCheck", [&] { nand.IDCheck(); }},
        {"Erase", [&] { nand.Erase(); }},
        {"BlankCheck", [&] { nand.BlankCheck(); }},
        {"Program", [&] { nand.Program(image); }},
        {"Verify", [&] { nand.Verify(image); }},
        {"Read", [&] { nand.Read(image); }},
        {"Protect", [&] { nand.Protect(); }},
        {"VerifySecProt", [&] { nand.VerifySecProt(); }},
        {"ReadSecProt", [&] { nand.ReadSecProt(); }},
    };
    // Both rounds expect the same answer, so a scheme left over from the failed Initialize must
    // not let an operation start.
    for (bool attempted : {false, true}) {
        if (attempted) {
            rig.job.parameters["Bad block handling type"] = 0x01u;
            rig.job.parameters["Verify Level"] = 75u;
            ASSERT_EQ(ErrorOf([&] { nand.Initialize(); }), "553 Unexpected setting for Verify Level");
        }
        for (const auto& [name, operation] : operations)
            EXPECT_EQ(ErrorOf(operation), "553 Initialization failed") << name << (attempted ? " after a failure" : "");
    }
    QLAlgorithm::AlgorithmDestruct(made);
}

// Each record lacks one thing: this one a name, the next a function that builds the scheme.
constexpr SchemeRecord kNameless = {nullptr, __FILE__, 0x1002, SchemeRecord::Construct<Probe>};
constexpr SchemeRecord kUnbuildable = {"Unbuildable", __FILE__, 0x1003, nullptr};

TEST(Factory, RefusesASchemeThatItCannotFindNameOrBuild)
{
    // Adding the two results puts both registrations into one initializer, which runs once. The
    // number 0x12345 is registered nowhere.
    [[maybe_unused]] static const int registered =
        BadBlockMgr::AddBBScheme(QueryBBScheme<kNameless>) + BadBlockMgr::AddBBScheme(QueryBBScheme<kUnbuildable>);
    const std::pair<u32, const char*> cases[] = {
        {0x1002, "Error querying BadBlocking Scheme"},
        {0x1003, "Error constructing BadBlocking Scheme"},
        {0x12345, "Unsupported Bad block handling type ID=0x12345"},
    };
    for (auto [id, text] : cases) {
        Job job(id);
        job.PowerCycle();
        EXPECT_THAT(job, EndedWithError(553, text)) << id;
    }
}

TEST(Factory, BuildsTheSkipSchemeUnderTheAtmelRecordsName)
{
    Job job(0xB5);
    job.BadBlocks(Dut1, {5, 6});
    ASSERT_TRUE(job.ProgramAndVerify());
    EXPECT_THAT(job.EventLog(), testing::Contains("Bad blocking scheme = Skip with Atmel BBM Largepage"));
    EXPECT_TRUE(job.HoldsImageBlock(Dut1, 7, 5));
    // The text shows which class was built behind the other name, and that it is destroyed through
    // its own destructor before that of its base.
    EXPECT_THAT(job.DebugText(), testing::HasSubstr("BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"));
}

TEST(HostMemory, RunningOutIsAnErrorAndLeaksNothing)
{
    // The accelerated controller's driver takes memory for its block-RAM test too.
    for (sim::Controller controller : {kStandard, kAccelerated}) {
        // Fails the first to the tenth allocation in turn. A job that made fewer would end without
        // 553, so the count must stay within what both controllers really allocate. A block still
        // held at the end fails the test through the fixture.
        for (u32 allocation = 1; allocation <= 10; ++allocation) {
            Job job = ProbeJob(controller);
            job.Description().failingAllocation = allocation;
            job.Parameters({{"first", 3}, {"Skip Free Pages", 1}}).Program();
            EXPECT_EQ(job.ErrorCode(), 553u) << allocation;
        }
    }
}

} // namespace
