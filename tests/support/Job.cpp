/*
 * Builds up a simulated programming job through chained setters, runs it and answers questions
 * about the outcome. The setters change a job description, and Run() works on a copy of it, puts
 * the devices into a programmer and keeps the report. Questions about failures and logs are
 * answered from that last report, while questions about pages go to the devices, which live on
 * from run to run. Bad blocks, faults and marks are recorded in a specimen for each socket as well
 * as in a live device, so they survive when a device is rebuilt. Settle the geometry first, since
 * changing it discards the live devices and whatever was written to them.
 */
#include "tests/support/Job.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace {

// This also stands for bytes that the image doesn't have, so a page behind its end compares equal
// to an erased one.
constexpr u8 kErasedByte = 0xFF;

/// A page's main area is a stretch of one pseudo-random sequence, headed by the page's number.
std::vector<u8> Pattern(const sim::Geometry& geometry, u32 blocks)
{
    // The number is prime, so multiplying by 61 below gives 4099 pages in a row different starts.
    // Page 1 starts at 61, page 68 at 68 * 61 % 4099 = 49.
    constexpr u32 kStarts = 4099;
    // The extra MainBytes() let even the last start, 4098, supply a full page.
    std::vector<u8> noise(kStarts + geometry.MainBytes());
    u32 state = 1;
    for (u8& byte : noise) {
        state = state * 1664525 + 1013904223;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<u8>(state >> 24);
    }

    // The spare bytes keep this value, as only main bytes are written below.
    std::vector<u8> image(std::size_t{blocks} * geometry.BlockBytes(), kErasedByte);
    for (u32 number = 0; number < blocks * geometry.pagesPerBlock; ++number) {
        u8* page = &image[std::size_t{number} * geometry.PageBytes()];
        std::memcpy(page, &noise[number % kStarts * 61 % kStarts], geometry.MainBytes());
        // Bytes 1 to 3 take the page number, low byte first: page 258 gets 02 01 00. This tells
        // apart pages 4099 numbers apart, which share a start. Byte 0 stays noise.
        for (int i = 0; i < 3; ++i)
            page[i + 1] = static_cast<u8>(number >> 8 * i);
    }
    return image;
}

std::string Hex(std::span<const u8> bytes)
{
    // Without a limit, one wrong page would fill the test output with thousands of bytes.
    constexpr std::size_t kMostShown = 64;
    std::string text;
    for (u8 byte : bytes.first(std::min(bytes.size(), kMostShown)))
        text += Format(text.empty() ? "%02X" : " %02X", byte);
    return bytes.size() > kMostShown ? text + " ..." : text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

/// A property of a job's last run. PrintTo shows what the run was like instead.
struct JobMatcher {
    using is_gtest_matcher = void;

    // The stream is ignored, since gtest prints the job itself through PrintTo.
    bool MatchAndExplain(const Job& job, std::ostream*) const { return holds(job); }
    void DescribeTo(std::ostream* out) const { *out << "has " << description; }
    void DescribeNegationTo(std::ostream* out) const { *out << "has not " << description; }

    // Worded to follow both "has" and "has not", as in "logged ...".
    std::string description;
    std::function<bool(const Job&)> holds;
};

} // namespace

Job::Job(u32 schemeId)
{
    // The scheme is an ordinary parameter, so a later Parameter() call with this name replaces it.
    Parameter("Bad block handling type", schemeId);
}

// The destructor declared for this class suppresses the implicit move, which functions that return
// a Job by value need. A moved-from job has no programmer left, so its destructor does nothing.
Job::Job(Job&&) = default;

Job::~Job()
{
    // Only a module held by KeepModule() is still loaded here. Its leaks show after unloading, so
    // they are checked now. The new report holds nothing but leaks, so violations that Run() has
    // already reported don't appear twice.
    if (m_programmer && m_programmer->IsLoaded()) {
        m_programmer->Unload();
        m_report = {.leaks = m_programmer->Report().leaks};
        CheckHygiene();
    }
}

// The device type

Job& Job::ChangeDeviceType(const std::function<void(sim::DeviceDescription&)>& change)
{
    change(m_description.device);
    // Live devices were built for the old type. Device() makes new ones from the specimens, so
    // planted faults and marks come back, but preloaded or programmed pages don't.
    m_devices = {};
    return *this;
}

Job& Job::Geometry(const sim::Geometry& geometry)
{
    // A pattern is laid out for one page and block size, so a late change of block size is
    // refused. An image passed in by the caller has m_patternBlocks at 0 and isn't checked.
    if (m_patternBlocks && m_image && geometry.BlockBytes() != Geometry().BlockBytes())
        throw std::logic_error("the image has been made already, for other pages: set the geometry first");
    return ChangeDeviceType([&](auto& device) { device.geometry = geometry; });
}

Job& Job::Blocks(u32 blocks)
{
    return ChangeDeviceType([&](auto& device) { device.geometry.blocks = blocks; });
}

Job& Job::MaxBad(u32 blocks)
{
    // Unlike Blocks(), this keeps the live devices and their contents.
    m_description.device.geometry.maxBad = blocks;
    return *this;
}

Job& Job::ImageAreaBlocks(u32 blocks)
{
    m_description.device.imageBlocks = blocks;
    return *this;
}

Job& Job::Flag(DeviceFlag flag)
{
    return ChangeDeviceType([&](auto& device) { device.flags.push_back(flag); });
}

// The devices

sim::Specimen& Job::SpecimenOf(int dut)
{
    // An empty socket gets a default specimen on first use; at() throws for a socket number out of
    // range.
    std::optional<sim::Specimen>& specimen = m_description.sockets.at(dut);
    return specimen ? *specimen : specimen.emplace(sim::Specimen{});
}

// Builds the device on first use from the current device type and the socket's specimen. Later
// changes to the specimen don't pass through here again, so BadRun(), Plant() and Mark() apply
// them to an existing device as well.
sim::NandDevice& Job::Device(int dut)
{
    if (!m_devices.at(dut))
        m_devices[dut] =
            std::make_shared<sim::NandDevice>(sim::ModuleTables(m_description.device).ChipType(), SpecimenOf(dut));
    return *m_devices[dut];
}

Job& Job::Sockets(const std::vector<int>& duts)
{
    // The list replaces the earlier choice, and an empty list leaves all sockets empty.
    m_filledDuts = 0;
    for (int dut : duts)
        m_filledDuts |= DutBit(dut);
    return *this;
}

Job& Job::BadBlocks(int dut, const std::vector<u32>& blocks)
{
    for (u32 block : blocks)
        BadRun(dut, block, 1);
    return *this;
}

Job& Job::BadRun(int dut, u32 first, u32 count)
{
    for (u32 block = first; block < first + count; ++block) {
        SpecimenOf(dut).badBlocks.push_back(block);
        if (m_devices[dut])
            m_devices[dut]->MakeBad(block);
    }
    return *this;
}

Job& Job::Plant(int dut, const Fault& fault)
{
    SpecimenOf(dut).faults.push_back(fault);
    if (m_devices[dut])
        m_devices[dut]->Plant(fault);
    return *this;
}

Job& Job::Mark(int dut, u32 block, u32 page, u32 byte, u8 value)
{
    const sim::Mark& mark = SpecimenOf(dut).marks.emplace_back(sim::Mark{block, page, byte, value});
    if (m_devices[dut])
        m_devices[dut]->Plant(mark);
    return *this;
}

// Writes to the live device only and leaves no trace in the specimen, so a later change of
// geometry, block count or flags loses the page.
Job& Job::Preload(int dut, u32 block, u32 page, std::span<const u8> bytes)
{
    Device(dut).SetPage(block, page, bytes);
    return *this;
}

// Clears the specimens too, and with them ids, bad blocks, faults and marks. Parameters, image and
// block choices stay.
Job& Job::NewDevices()
{
    m_description.sockets = {};
    m_devices = {};
    return *this;
}

// The host

Job& Job::Parameter(const std::string& name, u32 value)
{
    m_description.parameters[name] = value;
    return *this;
}

Job& Job::Parameters(const std::vector<std::pair<std::string, u32>>& values)
{
    for (const auto& [name, value] : values)
        Parameter(name, value);
    return *this;
}

Job& Job::TextParameter(const std::string& name, const std::string& text)
{
    m_description.parameters[name] = text;
    return *this;
}

Job& Job::WithoutParameter(const std::string& name)
{
    m_description.parameters.erase(name);
    return *this;
}

Job& Job::Controller(sim::Controller controller)
{
    m_description.controller = controller;
    return *this;
}

Job& Job::WindowBlocks(u32 blocks)
{
    m_description.windowBlocks = blocks;
    return *this;
}

Job& Job::ByteOrderFlag(bool set)
{
    m_description.byteOrderFlag = set;
    return *this;
}

// Besides selecting the blocks, this keeps Describe() from limiting a read to the size of the
// image.
Job& Job::SelectAll()
{
    m_selectAll = true;
    return *this;
}

// Choices pile up and the last one that covers a block wins: Deselect(0, 10) followed by Select(5,
// 1) leaves block 5 selected.
Job& Job::Select(u32 first, u32 count)
{
    m_choices.push_back({{first, count}, true});
    return *this;
}

Job& Job::Deselect(u32 first, u32 count)
{
    m_choices.push_back({{first, count}, false});
    return *this;
}

// The image

Job& Job::PatternBlocks(u32 blocks)
{
    m_patternBlocks = blocks;
    // The pattern is made when first needed, so geometry set after this call still counts.
    m_image.reset();
    return *this;
}

Job& Job::Image(std::vector<u8> bytes)
{
    m_patternBlocks = 0;
    m_image = std::move(bytes);
    return *this;
}

// Makes the pattern once, cut to the image area, and then hands out the same bytes, so patches
// last. With neither pattern blocks nor bytes given, the image is empty.
std::vector<u8>& Job::Image()
{
    if (!m_image)
        m_image = Pattern(Geometry(), std::min(m_patternBlocks, m_description.device.ImageBlocks()));
    return *m_image;
}

u32 Job::ImageBlocks()
{
    const u32 bytesPerPage = m_description.spareInImage ? Geometry().PageBytes() : Geometry().MainBytes();
    const u32 bytesPerBlock = bytesPerPage * Geometry().pagesPerBlock;
    // Rounds up, so a block that is only begun counts: with 135168 bytes per block, 135169 bytes
    // make 2 blocks. An empty image makes 0.
    return static_cast<u32>((Image().size() + bytesPerBlock - 1) / bytesPerBlock);
}

// Gives a writable view of one page. If the image ends before or within that page, it is first
// extended with erased bytes to the end of the block, so asking for block 3 of a one-block image
// makes it four blocks long. Such growth can move the bytes, so don't hold a view across another
// call.
std::span<u8> Job::ImagePage(u32 block, u32 page)
{
    if (block >= m_description.device.ImageBlocks() || page >= Geometry().pagesPerBlock)
        throw std::out_of_range("a page outside the image area");
    const std::size_t start = std::size_t{block} * Geometry().BlockBytes();
    const std::size_t offset = start + page * Geometry().PageBytes();
    if (Image().size() < offset + Geometry().PageBytes())
        Image().resize(start + Geometry().BlockBytes(), kErasedByte);
    return std::span(Image()).subspan(offset, Geometry().PageBytes());
}

Job& Job::Patch(u32 block, u32 page, u32 offset, const std::vector<u8>& bytes)
{
    const std::span<u8> target = ImagePage(block, page);
    // Checked before copying, because the copy itself knows no bounds and would run into the next
    // page.
    if (offset + bytes.size() > target.size())
        throw std::out_of_range("a patch that runs off its page");
    std::ranges::copy(bytes, target.begin() + offset);
    return *this;
}

// Running

Job& Job::KeepModule()
{
    // The next Run() then finds the module loaded and goes straight to another power cycle.
    m_keepModule = true;
    return *this;
}

Job& Job::Tolerant()
{
    // Violations and leaks still reach the report; they just don't fail the test by themselves.
    m_tolerant = true;
    return *this;
}

Job& Job::BeforeRun(std::function<void(sim::Programmer&)> hook)
{
    // The hook stays set and is called in each later run too.
    m_beforeRun = std::move(hook);
    return *this;
}

sim::JobDescription Job::Describe(const std::vector<Operation>& operations)
{
    sim::JobDescription description = m_description;
    description.operations = operations;
    // The sockets are emptied because Run() inserts the devices itself.
    description.sockets = {};
    if (!description.readBlocks && !m_selectAll)
        description.readBlocks = ImageBlocks();

    // Blocks behind the image area are not padding: only a scheme can have data for them.
    const u32 imageBlocks = ImageBlocks();
    // With 64 blocks, an image area of 60 and a 4-block image, blocks 0 to 3 and 60 to 63 stay
    // selected and 4 to 59 are deselected.
    for (u32 block = 0; block < Geometry().blocks; ++block) {
        bool selected = m_selectAll || block < imageBlocks || block >= description.device.ImageBlocks();
        // The range test subtracts instead of adding first and count, so a huge count can't wrap
        // around.
        for (const Choice& choice : m_choices)
            if (block >= choice.blocks.first && block - choice.blocks.first < choice.blocks.count)
                selected = choice.selected;
        if (!selected)
            description.deselectedForProgram.push_back({block});
    }
    return description;
}

testing::AssertionResult Job::Run(const std::vector<Operation>& operations)
{
    // A module still loaded from an earlier run is used again, with its description replaced in
    // place.
    const bool fresh = !m_programmer || !m_programmer->IsLoaded();
    if (fresh)
        m_programmer = std::make_unique<sim::Programmer>(Describe(operations));
    else
        m_programmer->Description() = Describe(operations);
    sim::Programmer& programmer = *m_programmer;
    programmer.SetImage(Image());
    for (int dut : kDuts) {
        // Devices are built for empty sockets too, though only the filled ones are inserted.
        Device(dut);
        programmer.Insert(dut, m_filledDuts & DutBit(dut) ? m_devices[dut] : nullptr);
    }
    // Comes before the hook and the loading, so that whatever those log belongs to this run.
    programmer.ClearLogs();
    if (m_beforeRun)
        m_beforeRun(programmer);

    const bool ready = !fresh || (programmer.Load() && programmer.Initialize());
    if (ready)
        programmer.RunPowerCycle();
    // After a failed start the module is unloaded even if it was to be kept, so the next run
    // starts from scratch.
    if (!ready || !m_keepModule)
        programmer.Unload();
    // Taken after unloading, so that leaks found then are included.
    m_report = programmer.Report();
    if (std::ranges::count(operations, Operation::Read) > 0) {
        const bool wasRead = std::ranges::count(m_report.operations, Operation::Read, &sim::OperationReport::operation);
        // If the job ended before its read, the old data is emptied, so it can't pass for the
        // result of this run.
        m_readBack = wasRead ? programmer.ReadBack() : std::vector<u8>();
    }
    CheckHygiene();
    return testing::AssertionResult(m_report.Passed()) << testing::PrintToString(*this);
}

testing::AssertionResult Job::Read(int dut, std::optional<u32> blocks)
{
    // Fills just this socket for one run. The sockets and the read size are put back below, so the
    // next run is as configured before.
    const u8 filled = std::exchange(m_filledDuts, DutBit(dut));
    const std::optional<u32> usual = m_description.readBlocks;
    // The argument comes first, then a size set earlier, then the size of the image.
    m_description.readBlocks = blocks ? blocks : usual.value_or(ImageBlocks());
    testing::AssertionResult result = Run({Operation::Read});
    m_filledDuts = filled;
    m_description.readBlocks = usual;
    return result;
}

void Job::CheckHygiene() const
{
    if (m_tolerant)
        return;
    EXPECT_THAT(m_report.violations, testing::IsEmpty());
    EXPECT_THAT(m_report.leaks, testing::IsEmpty());
}

// How the last run went

bool Job::Passed(int dut) const
{
    // An empty socket counts as not passed, which is why FailedDuts() also asks whether the socket
    // has a report.
    return m_report.sockets.at(dut) && m_report.sockets[dut]->passed;
}

std::vector<int> Job::FailedDuts() const
{
    std::vector<int> duts;
    for (int dut : kDuts)
        if (m_report.sockets[dut] && !Passed(dut))
            duts.push_back(dut);
    return duts;
}

DEV_OP_E Job::FailedOperation(int dut) const
{
    const auto& socket = m_report.sockets.at(dut);
    return socket && socket->failure ? DEV_OP_E{socket->failure->operation} : OP_NO_FAILURE;
}

u32 Job::FailedAddress(int dut) const
{
    const auto& socket = m_report.sockets.at(dut);
    // Address 0 can be a real failure, so all ones stands for none.
    return socket && socket->failure ? socket->failure->address : ~0u;
}

sim::Programmer& Job::Programmer()
{
    if (!m_programmer)
        throw std::logic_error("the job has not run yet");
    return *m_programmer;
}

bool Job::IsSelected(u32 block, BlockMap map)
{
    return Programmer().TheHost().BlockSelectGet(map, block);
}

// Used by gtest for failed matchers and by Run() for its result, so it has to cope with jobs
// without error or failures.
void PrintTo(const Job& job, std::ostream* out)
{
    const sim::JobReport& report = job.Report();
    if (const auto& error = report.error)
        *out << Format("\n  error %u \"%s\" at %s:%u", error->code, error->text.c_str(), error->file.c_str(),
                       error->line);
    for (const sim::OperationReport& run : report.operations)
        *out << Format("\n  %s: result %d", NameOf(run.operation), run.result);
    for (int dut : kDuts)
        if (job.FailedOperation(dut) != OP_NO_FAILURE)
            *out << Format("\n  Dut%d failed in operation %u at 0x%X", dut + 1, job.FailedOperation(dut),
                           job.FailedAddress(dut));

    constexpr std::size_t kMostLines = 40;
    *out << "\n  the event log ends:";
    // Trailing newlines are cut off. For a line of nothing else, find_last_not_of() gives npos,
    // and adding 1 wraps to 0, an empty line.
    for (const std::string& line : std::span(report.eventLog).last(std::min(report.eventLog.size(), kMostLines)))
        *out << "\n    " << std::string_view(line).substr(0, line.find_last_not_of('\n') + 1);
    *out << "\n";
}

// What is in the devices

std::vector<u8> Job::Page(int dut, u32 block, u32 page)
{
    const std::span<const u8> bytes = Device(dut).Page(block, page);
    return {bytes.begin(), bytes.end()};
}

std::vector<u8> Job::Main(int dut, u32 block, u32 page)
{
    // Page() returns a copy, so cutting off the spare bytes leaves the device alone.
    std::vector<u8> bytes = Page(dut, block, page);
    bytes.resize(Geometry().MainBytes());
    return bytes;
}

std::vector<u8> Job::Spare(int dut, u32 block, u32 page)
{
    const std::span<const u8> bytes = Device(dut).Page(block, page).subspan(Geometry().MainBytes());
    return {bytes.begin(), bytes.end()};
}

std::vector<u32> Job::ProgrammedBlocks(int dut)
{
    std::vector<u32> blocks;
    // Bad blocks are skipped, even if they hold bytes such as marks.
    for (u32 block = 0; block < Geometry().blocks; ++block)
        if (!Device(dut).IsBad(block) && !IsErased(dut, block))
            blocks.push_back(block);
    return blocks;
}

// Compares a physical block page by page with an image block, over the first bytesPerPage bytes,
// and stops at the first difference.
testing::AssertionResult Job::Holds(int dut, u32 physical, u32 logical, u32 bytesPerPage)
{
    const std::vector<u8>& image = Image();
    std::vector<u8> expected;
    for (u32 page = 0; page < Geometry().pagesPerBlock; ++page) {
        // Counted in 64 bits: with 135168 bytes per block, block 32768 would start at 4429185024,
        // more than a u32 holds.
        const u64 offset = (u64{logical} * Geometry().pagesPerBlock + page) * Geometry().PageBytes();
        expected.assign(bytesPerPage, kErasedByte);
        // Behind the end of the image nothing is copied and the page must be erased; the test also
        // keeps the subtraction from wrapping.
        if (offset < image.size())
            std::memcpy(expected.data(), &image[offset], std::min<u64>(bytesPerPage, image.size() - offset));
        const u8* actual = Device(dut).Page(physical, page).data();
        if (std::memcmp(expected.data(), actual, bytesPerPage) == 0)
            continue;
        // memcmp() has found a difference, so both iterators point at a real byte.
        const auto [want, got] = std::mismatch(expected.begin(), expected.end(), actual);
        return testing::AssertionFailure()
               << Format("Dut%d block %u page %u has 0x%02X in byte %d, where image block %u has 0x%02X", dut + 1,
                         physical, page, *got, static_cast<int>(got - actual), logical, *want);
    }
    return testing::AssertionSuccess() << Format("Dut%d block %u holds image block %u", dut + 1, physical, logical);
}

testing::AssertionResult Job::HoldsImageBlock(int dut, u32 physical, u32 logical)
{
    return Holds(dut, physical, logical, Geometry().PageBytes());
}

testing::AssertionResult Job::HoldsImageData(int dut, u32 physical, u32 logical)
{
    // Differences in the spare area go unnoticed here.
    return Holds(dut, physical, logical, Geometry().MainBytes());
}

// Matchers

bool BytesMatcher::MatchAndExplain(std::span<const u8> actual, std::ostream* explanation) const
{
    // An offset behind the end is cut back, as subspan() must not start there; what is left is
    // empty.
    const std::span<const u8> there = actual.subspan(std::min(m_offset, actual.size()));
    // The comparison stops at the end of the shorter range. Expecting 5A 00 where only 5A is left
    // gives 1, which equals there.size() and is explained as too few bytes.
    const std::size_t alike = std::ranges::mismatch(m_expected, there).in1 - m_expected.begin();
    if (alike == m_expected.size())
        return true;
    if (explanation && alike == there.size())
        *explanation << "which has only " << actual.size() << " bytes";
    else if (explanation)
        *explanation << "which from byte " << m_offset + alike << " on has "
                     << Hex(there.subspan(alike, std::min(there.size(), m_expected.size()) - alike)) << " instead of "
                     << Hex(std::span(m_expected).subspan(alike));
    return false;
}

void BytesMatcher::DescribeTo(std::ostream* out) const
{
    *out << "has " << Hex(m_expected) << " at byte " << m_offset;
}

void BytesMatcher::DescribeNegationTo(std::ostream* out) const
{
    *out << "has not " << Hex(m_expected) << " at byte " << m_offset;
}

testing::Matcher<const Job&> Logged(const std::string& text)
{
    // The text is captured by value because the matcher outlives this call. It must lie within one
    // log line, whereas Printed() searches the debug text as a whole.
    return JobMatcher{"logged " + testing::PrintToString(text), [text](const Job& job) {
                          return std::ranges::any_of(job.EventLog(), [&](auto& line) { return Contains(line, text); });
                      }};
}

testing::Matcher<const Job&> Printed(const std::string& text)
{
    return JobMatcher{"printed " + testing::PrintToString(text),
                      [text](const Job& job) { return Contains(job.DebugText(), text); }};
}

testing::Matcher<const Job&> EndedWithError(u32 code, const std::string& text)
{
    return JobMatcher{Format("ended with error %u \"%s\"", code, text.c_str()), [code, text](const Job& job) {
                          // The code must be equal, but part of the error text is enough.
                          return job.ErrorCode() == code && Contains(job.ErrorText(), text);
                      }};
}
