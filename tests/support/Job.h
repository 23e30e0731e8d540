#pragma once

#include "sim/Programmer.h"

#include <gmock/gmock.h>

#include <string_view>

/// A `dut` is an index from 0 to 3, so `for (int dut : kDuts)` works too. Dut1 is socket 4.
enum : int { Dut1, Dut2, Dut3, Dut4 };

using sim::Fault;
using sim::kAccelerated;
using sim::kStandard;
using sim::kStreaming;
using sim::Operation;

// Geometries. Any other is as easy: job.Geometry({.blocks = 2048, .pagesPerBlock = 128}).
constexpr sim::Geometry kServedDevice = {};
constexpr sim::Geometry kSmallDevice = {.blocks = 128};
constexpr sim::Geometry kWideDevice = {.mainWords = 1024, .spareWords = 32, .busBits = 16};
constexpr sim::Geometry kSmallPageDevice = {.pagesPerBlock = 32, .mainWords = 512, .spareWords = 16};
constexpr sim::Geometry kWideSmallPageDevice = {.pagesPerBlock = 32, .mainWords = 256, .spareWords = 8, .busBits = 16};

/// A job for a test: set it up, run it, and look at what is in the devices.
///
///     Job job(0x01);
///     job.BadBlocks(Dut1, {5, 6}).Parameter("Spare area", 1);
///     ASSERT_TRUE(job.ProgramAndVerify());
///     EXPECT_TRUE(job.HoldsImageBlock(Dut1, /*physical*/ 7, /*logical*/ 5));
///
/// Unless told otherwise it has four flawless, erased devices of the served type, the accelerated controller, one
/// window, and an image of kDefaultImageBlocks pattern blocks.
///
/// To be quick, THE HOST SELECTS ONLY THE BLOCKS THAT THE IMAGE FILLS; the padding behind them is deselected. A block
/// that the scheme selects itself is programmed all the same. If it writes into the padding without selecting it,
/// say Select(block), or SelectAll(), which is what a real job does and takes much longer.
///
/// Each run is a power cycle of a freshly loaded module on the same devices, and fails the test if it causes a
/// violation or a leak. Settings may be changed between runs.
class Job {
public:
    static constexpr u32 kDefaultImageBlocks = 12;

    /// With "Bad block handling type" set to `schemeId`.
    explicit Job(u32 schemeId);
    Job(Job&&);
    ~Job();

    // The device type. Set it before touching ImagePage() or Device(): a change makes new devices.

    Job& Geometry(const sim::Geometry& geometry);
    Job& Blocks(u32 blocks);
    Job& MaxBad(u32 blocks);
    /// Makes the image area smaller than the device.
    Job& ImageAreaBlocks(u32 blocks);
    Job& Flag(DeviceFlag flag);
    const sim::Geometry& Geometry() const { return m_description.device.geometry; }

    // The devices. Blocks are physical.

    /// Fills these sockets and no others. A device that is taken out keeps its contents for a later run.
    Job& Sockets(const std::vector<int>& duts);
    /// Factory-bad blocks: all zeros, and neither to be erased nor programmed.
    Job& BadBlocks(int dut, const std::vector<u32>& blocks);
    /// `count` of them from `first` on.
    Job& BadRun(int dut, u32 first, u32 count);
    /// job.Plant(Dut2, {Fault::Flip, /*block*/ 3, /*page*/ 8, /*byte*/ 10, /*mask*/ 0x03})
    Job& Plant(int dut, const Fault& fault);
    /// One byte, counted from the start of the page, in a block that otherwise works.
    Job& Mark(int dut, u32 block, u32 page, u32 byte, u8 value = 0x00);
    /// What a page holds beforehand; the rest of it is erased.
    Job& Preload(int dut, u32 block, u32 page, std::span<const u8> bytes);
    /// Swaps all devices for flawless, erased ones.
    Job& NewDevices();

    // The host

    Job& Parameter(const std::string& name, u32 value);
    Job& Parameters(const std::vector<std::pair<std::string, u32>>& values);
    Job& TextParameter(const std::string& name, const std::string& text);
    Job& WithoutParameter(const std::string& name);
    Job& Controller(sim::Controller controller);
    Job& WindowBlocks(u32 blocks);
    Job& ByteOrderFlag(bool set = true);
    /// These three concern the map for program, verify and blank check; for erase all blocks are selected.
    Job& SelectAll();
    Job& Select(u32 first, u32 count = 1);
    Job& Deselect(u32 first, u32 count = 1);
    /// Everything else: dies, adapter, OTP, system events, a failing MemAlloc... Its image is not used.
    sim::JobDescription& Description() { return m_description; }

    // The image

    /// A pattern in which all main areas differ, none is erased, and the spare areas are.
    Job& PatternBlocks(u32 blocks);
    /// The caller's own bytes: whole pages with their spare areas.
    Job& Image(std::vector<u8> bytes);
    std::vector<u8>& Image();
    /// The blocks that the image fills, the last one perhaps in part.
    u32 ImageBlocks();
    /// A page to look at or to patch, main and spare. One behind the image makes it grow, by erased pages, to the end
    /// of that block, which ends the life of the spans handed out before.
    std::span<u8> ImagePage(u32 block, u32 page);
    /// Overwrites bytes of such a page, from `offset` on.
    Job& Patch(u32 block, u32 page, u32 offset, const std::vector<u8>& bytes);

    // Running. Success: every filled socket passed. A failure says why not.

    testing::AssertionResult Run(const std::vector<Operation>& operations);
    testing::AssertionResult ProgramAndVerify() { return Run({Operation::Program, Operation::Verify}); }
    testing::AssertionResult Program() { return Run({Operation::Program}); }
    testing::AssertionResult Verify() { return Run({Operation::Verify}); }
    /// Power-up and power-down alone: enough for a scheme to check its parameters and to judge the devices.
    testing::AssertionResult PowerCycle() { return Run({}); }
    /// Reads that socket alone into ReadBack(): `blocks` logical blocks, by default as many as the image has.
    testing::AssertionResult Read(int dut, std::optional<u32> blocks = {});

    /// From the next run on, the module stays loaded and initialised, as on a production line. The devices, the image
    /// and the parameters may still change; the device type, the controller and the selection may not. Running another
    /// Job in between unloads it.
    Job& KeepModule();
    /// Violations and leaks no longer fail the test; they are in Report().
    Job& Tolerant();
    /// Called before each run, to start a trace for instance.
    Job& BeforeRun(std::function<void(sim::Programmer&)> hook);

    // How the last run went

    const sim::JobReport& Report() const { return m_report; }
    bool Passed(int dut) const;
    /// The filled sockets that did not pass: EXPECT_THAT(job.FailedDuts(), ElementsAre(Dut2)).
    std::vector<int> FailedDuts() const;
    /// The operation for which the socket was first reported, or OP_NO_FAILURE.
    DEV_OP_E FailedOperation(int dut) const;
    /// The address of that report, or 0xFFFFFFFF.
    u32 FailedAddress(int dut) const;
    /// Reported with operation 6 at address 0, as a scheme does it.
    bool Rejected(int dut) const { return FailedOperation(dut) == OP_READ && FailedAddress(dut) == 0; }
    /// The fatal error's code, or 0, and its text.
    u32 ErrorCode() const { return m_report.error ? m_report.error->code : 0; }
    std::string ErrorText() const { return m_report.error ? m_report.error->text : ""; }
    const std::vector<std::string>& EventLog() const { return m_report.eventLog; }
    const std::string& DebugText() const { return m_report.debugText; }
    /// What the last read delivered, laid out like the image; erased where nothing was read.
    const std::vector<u8>& ReadBack() const { return m_readBack; }
    /// The host's selection as the run left it.
    bool IsSelected(u32 block, BlockMap map = BlockMap::Program);
    /// That of the last run, with its board and its host.
    sim::Programmer& Programmer();

    // What is in the devices. Blocks are physical; a 16-bit word stands high byte first.

    /// Main and spare area.
    std::vector<u8> Page(int dut, u32 block, u32 page);
    std::vector<u8> Main(int dut, u32 block, u32 page);
    std::vector<u8> Spare(int dut, u32 block, u32 page);
    bool IsErased(int dut, u32 block) { return Device(dut).IsErased(block); }
    bool IsErased(int dut, u32 block, u32 page) { return Device(dut).IsErased(block, page); }
    /// The good blocks that are not erased.
    std::vector<u32> ProgrammedBlocks(int dut);
    /// Every page equals the image's, spare area included.
    testing::AssertionResult HoldsImageBlock(int dut, u32 physical, u32 logical);
    /// The same for the main areas alone.
    testing::AssertionResult HoldsImageData(int dut, u32 physical, u32 logical);
    /// "BLOCK PAGE CRC32" for each page of a good block that is not erased.
    std::string Listing(int dut) { return Device(dut).Listing(); }
    sim::NandDevice& Device(int dut);

private:
    struct Choice {
        sim::BlockRange blocks;
        bool selected;
    };

    Job& ChangeDeviceType(const std::function<void(sim::DeviceDescription&)>& change);
    sim::Specimen& SpecimenOf(int dut);
    sim::JobDescription Describe(const std::vector<Operation>& operations);
    testing::AssertionResult Holds(int dut, u32 physical, u32 logical, u32 bytesPerPage);
    void CheckHygiene() const;

    sim::JobDescription m_description;
    u8 m_filledDuts = kAllDuts;
    PerDut<std::shared_ptr<sim::NandDevice>> m_devices;
    u32 m_patternBlocks = kDefaultImageBlocks;
    std::optional<std::vector<u8>> m_image; ///< none: the pattern, not made yet
    bool m_selectAll = false;
    std::vector<Choice> m_choices;
    bool m_keepModule = false;
    bool m_tolerant = false;
    std::function<void(sim::Programmer&)> m_beforeRun;
    std::unique_ptr<sim::Programmer> m_programmer;
    sim::JobReport m_report;
    std::vector<u8> m_readBack;
};

/// A failing address as the module reports it.
constexpr u32 AddressOf(u32 block, u32 page)
{
    return block << 12 | page;
}

/// Prints how the last run went, so that a matcher's failure shows it.
void PrintTo(const Job& job, std::ostream* out);

/// The bytes of a literal, embedded NULs included and the final one left out.
template <std::size_t N>
std::vector<u8> BytesOf(const char (&literal)[N])
{
    return {literal, literal + N - 1};
}

/// Matches a vector, span or array of bytes that has `expected` at `offset`.
class BytesMatcher {
public:
    using is_gtest_matcher = void;

    BytesMatcher(std::size_t offset, std::vector<u8> expected) : m_offset(offset), m_expected(std::move(expected)) {}
    bool MatchAndExplain(std::span<const u8> actual, std::ostream* explanation) const;
    void DescribeTo(std::ostream* out) const;
    void DescribeNegationTo(std::ostream* out) const;

private:
    std::size_t m_offset;
    std::vector<u8> m_expected;
};

/// EXPECT_THAT(job.Page(Dut1, 0, 63), HasBytesAt(4, "\x02\x00")), or with {0x02, 0x00}.
inline BytesMatcher HasBytesAt(std::size_t offset, std::vector<u8> expected)
{
    return {offset, std::move(expected)};
}

/// Without this a list of numbers would be taken for a literal, and lose its last byte.
inline BytesMatcher HasBytesAt(std::size_t offset, std::initializer_list<u8> expected)
{
    return {offset, expected};
}

template <std::size_t N>
BytesMatcher HasBytesAt(std::size_t offset, const char (&literal)[N])
{
    return {offset, BytesOf(literal)};
}

/// EXPECT_THAT(job.Page(Dut1, 0, 63), StartsWithBytes("LIST\x02\x00")).
inline BytesMatcher StartsWithBytes(std::vector<u8> expected)
{
    return {0, std::move(expected)};
}

inline BytesMatcher StartsWithBytes(std::initializer_list<u8> expected)
{
    return {0, expected};
}

template <std::size_t N>
BytesMatcher StartsWithBytes(const char (&literal)[N])
{
    return {0, BytesOf(literal)};
}

/// `count` bytes of `value` at `offset`.
inline BytesMatcher IsFilled(std::size_t offset, std::size_t count, u8 value = 0xFF)
{
    return {offset, std::vector<u8>(count, value)};
}

/// EXPECT_THAT(job, Logged("too many bad blocks")): a line of the event log contains the text.
testing::Matcher<const Job&> Logged(const std::string& text);
/// The same for the debug channel.
testing::Matcher<const Job&> Printed(const std::string& text);
/// EXPECT_THAT(job, EndedWithError(553, "Missing parameter")): the code, and a part of the text.
testing::Matcher<const Job&> EndedWithError(u32 code, const std::string& text = "");
