/*
 * Drives a device module through a job on a simulated board and reports how it went. Load starts
 * the module under the simulated kernel and gets its algorithm object by a hand-shake; then come
 * Initialize, PowerUp, the operations and PowerDown, and Unload shuts the module down and collects
 * its leaks. Each of these steps runs inside Guarded, which turns the module's fatal errors into a
 * recorded error. Programming, verifying and reading hand the module one window of blocks after
 * another. One Programmer at a time has the module, and loading it in another unloads the first.
 */
#include "sim/Programmer.h"

#include "host/LM_Phapi.h"
#include "host/LoadModule.h"
#include "sim/LazyMemory.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <stdexcept>

namespace sim {
namespace {

constexpr u8 kScratch = 0xA5;
/// How much a read may hold in memory before its area is asked to let go of it.
constexpr u32 kReadBytesBetweenReleases = 16 << 20;
/// How much of a window the module may look at before the erased pages that it has looked at go back.
constexpr u32 kWindowBytesBetweenReleases = 16 << 20;

/// Where the module is loaded, and whose device type a factory without arguments is to serve.
Programmer* moduleOwner = nullptr;
ModuleTables* tablesToLoad = nullptr;

ImagePageInfo Window(u8* data, u32 first, u32 count, u32 blockBytes, u32 kind)
{
    // Widened before the multiplication: block 40000 of 128 KiB blocks starts at 5,242,880,000,
    // which is past 32 bits. `data` points to the window's own first block, not to the start of
    // the image.
    const u64 offset = u64{first} * blockBytes;
    ImagePageInfo window = ImagePageInfo::Over(data, std::size_t{count} * blockBytes, offset);
    window.first_block = first;
    window.block_count = count;
    window.kind = kind;
    window.offset = offset;
    return window;
}

void Append(std::vector<std::string>& lines, const std::string& whose, const Violations& violations)
{
    for (const std::string& description : violations.Descriptions())
        lines.push_back(whose + ": " + description);
}

/// The blocks of the ranges that lie within the device, each once and in ascending order.
std::vector<u32> BlocksOf(const std::vector<BlockRange>& ranges, u32 deviceBlocks)
{
    std::vector<u32> blocks;
    // Going by block and not by range is what drops duplicates and sorts: ranges over 2 to 4 and 3
    // to 9 in a device of 6 blocks give 2, 3, 4, 5.
    for (u32 block = 0; block < deviceBlocks; ++block)
        if (AnyHolds(ranges, block))
            blocks.push_back(block);
    return blocks;
}

/// While it lives, does `action` each time that the module has gone through `bytes` more of its blocks: the module
/// checks for a system event once a block. The check of before is still made, and comes back with the destructor,
/// also after a fatal error.
class EveryFewBlocks {
public:
    // The old check is copied before it is replaced. So two of these can nest, as in Read and
    // Walk: the inner one calls the outer one, provided that they are destroyed in reverse order.
    EveryFewBlocks(Host& host, u32 bytes, u32 blockBytes, std::function<void()> action)
        : m_host(host), m_before(host.onSystemCheck)
    {
        // 16 MiB of 128 KiB blocks make 128 checks. A block larger than `bytes` would give 0, and
        // the remainder below would divide by it.
        const u32 checks = std::max(bytes / blockBytes, 1u);
        host.onSystemCheck = [this, checks, action = std::move(action), count = u32{0}]() mutable {
            if (++count % checks == 0)
                action();
            if (m_before)
                m_before();
        };
    }
    EveryFewBlocks(const EveryFewBlocks&) = delete;
    EveryFewBlocks& operator=(const EveryFewBlocks&) = delete;
    ~EveryFewBlocks() { m_host.onSystemCheck = m_before; }

private:
    Host& m_host;
    const std::function<void()> m_before;
};

} // namespace

const char* NameOf(Operation operation)
{
    // The order must follow the values of Operation, which index the table.
    constexpr const char* kNames[] = {"id", "erase", "blank", "program", "verify", "read"};
    return kNames[static_cast<int>(operation)];
}

bool JobReport::Passed() const
{
    // Empty sockets have no say, so a job without an error and without a filled socket passes.
    return !error && std::ranges::all_of(sockets, [](const auto& socket) { return !socket || socket->passed; });
}

Programmer::Programmer(JobDescription job)
    : m_job(std::move(job)), m_tables(m_job.device), m_board(m_job.controller, m_job.device.geometry.busBits),
      m_host(m_job, m_board)
{
    for (int dut : kDuts)
        if (m_job.sockets[dut])
            InsertNew(dut, *m_job.sockets[dut]);
    // Comes after the insertions, since it tells the host which DUTs are filled.
    BeginJob();
}

Programmer::~Programmer()
{
    Unload();
}

void Programmer::Insert(int dut, std::shared_ptr<NandDevice> device)
{
    // A real insertion, also of no device, ends the pretence. That is why PretendFilled sets its
    // bit after its call to Insert.
    m_pretendedDuts &= ~DutBit(dut);
    m_board.Sockets().Insert(dut, std::move(device));
}

void Programmer::InsertNew(int dut, const Specimen& specimen)
{
    Insert(dut, std::make_shared<NandDevice>(m_tables.ChipType(), specimen));
}

void Programmer::PretendFilled(int dut)
{
    Insert(dut, nullptr);
    m_pretendedDuts |= DutBit(dut);
}

u8 Programmer::FilledDuts()
{
    u8 duts = m_pretendedDuts;
    for (int dut : kDuts)
        duts |= Device(dut) ? DutBit(dut) : 0;
    return duts;
}

// The module's life

bool Programmer::Guarded(const std::function<void()>& step)
{
    m_board.Attach();
    m_kernel.Attach();
    m_host.BeginCall();
    std::optional<HostError> error;
    // Only these two kinds of exception count as the module's failure. Others, such as the
    // logic_error of Loaded, go on to the caller.
    try {
        step();
    } catch (const HostError& raised) {
        error = raised;
    } catch (const FatalError& raisedWithoutHost) {
        error = HostError{static_cast<u32>(raisedWithoutHost.code), ""};
    }
    // Unmasks them in any case, so that the next step does not inherit the mask.
    if (m_board.SetInterruptsMasked(false))
        m_board.Misuse().Add("the module returns to the host with interrupts masked");
    // The first error of a job stays, and later ones, such as a failed shutdown, do not replace
    // it. The return value still tells about this step alone.
    if (!m_error)
        m_error = error;
    return !error;
}

FlashAlg64& Programmer::Loaded() const
{
    if (!m_algorithm)
        throw std::logic_error("the module is not loaded");
    return *m_algorithm;
}

void Programmer::BeginJob()
{
    // Runs at each PowerUp as well as at Load, so a further power cycle starts with no error, no
    // results and no last transfer. Leaks belong to the load and are cleared there.
    m_host.BeginJob(FilledDuts());
    m_lastTransfer.reset();
    m_error.reset();
    m_operations.clear();
    m_unplacedBlocks.clear();
}

bool Programmer::Load()
{
    // The owner may be this object itself. Its Unload then adds leaks and log entries of the old
    // load, so both are cleared only afterwards.
    if (moduleOwner)
        moduleOwner->Unload();
    moduleOwner = this;
    tablesToLoad = &m_tables;
    m_leaks.clear();
    ClearLogs();
    m_host.ForgetQuestions();
    m_host.ResetSelection();
    BeginJob();

    return Guarded([&] {
        LM_Phapi::Reset();
        m_kernel.Start([] { LmAlgInit([] { return tablesToLoad->CreateAlgorithm(); }); });
        kernel::Signal* signal = kernel::alloc(sizeof(HostSignal), kSignalHandShake);
        static_cast<HostSignal*>(signal)->host = &m_host;
        kernel::send(&signal, Kernel::kMainProcess);

        signal = m_kernel.Poll();
        // No signal means that the module has come to rest without an answer, which counts as an
        // error of the load.
        if (!signal)
            throw HostError{static_cast<u32>(Error::Configuration), "the module does not answer the hand-shake"};
        // The pointer is taken out before the signal that carries it is freed. A signal kept here
        // would show up as a leak in Unload.
        m_algorithm = static_cast<FlashAlg64*>(static_cast<AlgorithmSignal*>(signal)->algorithm);
        kernel::free_buf(&signal);
    });
}

void Programmer::Unload()
{
    // Makes repeated calls harmless: RunJob unloads, and the destructor does so again.
    if (moduleOwner != this)
        return;
    // Given up before the module is called for the last time, so even a failing shutdown leaves no
    // owner and no algorithm behind.
    moduleOwner = nullptr;
    m_algorithm = nullptr;
    Guarded([&] {
        m_host.CutSupplies();
        // After a failed start there is no process that could answer the signal.
        if (!m_kernel.IsRunning())
            return;
        kernel::Signal* signal = kernel::alloc(sizeof(kernel::Signal), kSignalShutDown);
        kernel::send(&signal, Kernel::kMainProcess);
        if ((signal = m_kernel.Poll()))
            kernel::free_buf(&signal);
        else
            m_leaks.push_back("signal 4 was not answered");
        if (m_kernel.BuffersHeld() > 0)
            m_leaks.push_back("a signal buffer was not freed");
    });
    // Outside the guarded step, so that the processes end even if the shutdown raised an error.
    m_kernel.Kill();

    std::ranges::move(m_host.TakeLeaks(), std::back_inserter(m_leaks));
    if (const u32 bytes = LM_Phapi::HeapBytesHeld())
        m_leaks.push_back(std::to_string(bytes) + " bytes of the private heap were not given back");
    // The bridge must not keep a host that may soon be gone.
    LM_Phapi::Reset();
}

bool Programmer::Initialize()
{
    return Guarded([&] { Loaded().Initialize(); });
}

bool Programmer::PowerUp()
{
    BeginJob();
    return Guarded([&] { Loaded().PowerUp(); });
}

bool Programmer::PowerDown()
{
    return Guarded([&] { Loaded().PowerDown(); });
}

bool Programmer::Run(Operation operation)
{
    const Effort before = m_board.EffortSoFar();
    Result result = Result::Pass;
    // An operation that ends in an error is not listed in m_operations. One that merely fails is
    // listed with its result.
    if (!Guarded([&] { result = Perform(operation); }))
        return false;
    m_operations.push_back({operation, static_cast<int>(result), m_board.EffortSoFar() - before});
    return result == Result::Pass;
}

void Programmer::RunPowerCycle()
{
    // Stops at the first operation that does not pass. goOn, if set, is asked after each one that
    // did.
    if (PowerUp())
        for (Operation operation : m_job.operations)
            if (!Run(operation) || (goOn && !goOn()))
                break;
    // After an error the module is not called again for a power-down, and the supplies are simply
    // cut. An operation that failed without an error still gets its PowerDown.
    if (!m_error)
        PowerDown();
    m_host.CutSupplies();
}

JobReport Programmer::RunJob()
{
    if (Load() && Initialize())
        RunPowerCycle();
    // Unload comes first because the report includes the leaks and errors that it finds.
    Unload();
    return Report();
}

// The operations

Result Programmer::Perform(Operation operation)
{
    switch (operation) {
    case Operation::Id:
        m_host.SetCurrentOperation(OP_ID_CHECK);
        // IDCheck has only a yes or no to give; 1 serves as the failing result, since Report takes
        // every result but 0 for a failure.
        return Loaded().IDCheck() ? Result::Pass : Result{1};
    case Operation::Erase:
        m_host.SetCurrentOperation(OP_ERASE);
        return Loaded().Erase();
    case Operation::Blank:
        m_host.SetCurrentOperation(OP_BLANK_CHECK);
        return Loaded().BlankCheck();
    case Operation::Program:
        m_host.SetCurrentOperation(OP_PROGRAM);
        // Set before the operation runs, so a later Verify counts as one after programming even if
        // this fails.
        m_lastTransfer = operation;
        return Program();
    case Operation::Verify:
        return Verify();
    case Operation::Read:
        return Read();
    }
    throw std::invalid_argument("no such operation");
}

Result Programmer::Program()
{
    m_host.BeginPlacing();
    const Result result = WalkOrStream(&AlgImagePaging::Program, m_job.device.ImageBlocks());
    std::vector<u32> unplaced = m_host.EndPlacing();
    // Only a program that ran to its end knows what it left out.
    if (result == Result::Pass)
        m_unplacedBlocks = std::move(unplaced);
    return result;
}

Result Programmer::Verify()
{
    // What was transferred last decides both the operation that the host announces and the extent:
    // after a read only the blocks that were read, otherwise the whole image.
    if (m_lastTransfer == Operation::Read) {
        m_host.SetCurrentOperation(FlashProgAPI::kVerifyAfterRead);
        return WalkOrStream(&AlgImagePaging::Verify, BlocksToRead());
    }
    m_host.SetCurrentOperation(m_lastTransfer ? FlashProgAPI::kVerifyAfterProgram : OP_VERIFY);
    return WalkOrStream(&AlgImagePaging::Verify, m_job.device.ImageBlocks());
}

u32 Programmer::BlocksToRead() const
{
    // Without a limit ~0u loses against the image's size, and a limit beyond the image is cut to
    // it.
    return std::min(m_job.readBlocks.value_or(~0u), m_job.device.ImageBlocks());
}

Result Programmer::Read()
{
    m_host.SetCurrentOperation(OP_READ);
    m_lastTransfer = Operation::Read;
    // A read has one source, the lowest active DUT: the mask 0b1100 selects dut 2. Without the
    // test an empty mask would give 8.
    if (const u8 duts = m_board.ActiveDuts())
        m_board.SelectForSingleReads(std::countr_zero(duts));
    // A scheme may look at what has been read so far through the host, as at the image.
    const u32 blockBytes = m_job.device.geometry.BlockBytes();
    // Only a runtime_error becomes a failed read. The bad_alloc that InMemory throws is no such
    // error and passes through.
    try {
        m_host.SetReadImage(m_readArea->Erased(u64{BlocksToRead()} * blockBytes));
    } catch (const std::runtime_error&) {
        // The area knows why, and its owner tells.
        return Result::ReadFailed;
    }

    // What was read leaves memory also at the end, after a fatal error too.
    struct ReleasedAtTheEnd {
        ReadArea& area;
        ~ReleasedAtTheEnd() { area.Release(); }
    } const atTheEnd{*m_readArea};
    // Declared after atTheEnd and so destroyed before it: the old check is back in place when the
    // area is released for the last time.
    const EveryFewBlocks releasing(m_host, kReadBytesBetweenReleases, blockBytes, [&] { m_readArea->Release(); });
    return Walk(&AlgImagePaging::Read, BlocksToRead());
}

ImageData Programmer::InMemory::Erased(u64 bytes)
{
    if (bytes > SIZE_MAX)
        throw std::bad_alloc();
    return {LazyMemory(static_cast<std::size_t>(bytes), 0xFF), static_cast<std::size_t>(bytes)};
}

std::vector<u8> Programmer::ReadBack()
{
    const std::span<const u8> image = m_host.Image();
    if (m_job.spareInImage)
        return {image.begin(), image.end()};
    const Geometry& geometry = m_job.device.geometry;
    // Leaves out each page's spare bytes. With 2048 main bytes in pages of 2112, an image of 4224
    // bytes shrinks to 4096, and page 1 moves from offset 2112 to 2048.
    std::vector<u8> mainAreas(image.size() / geometry.PageBytes() * geometry.MainBytes());
    for (std::size_t page = 0; page < image.size() / geometry.PageBytes(); ++page)
        std::copy_n(&image[page * geometry.PageBytes()], geometry.MainBytes(), &mainAreas[page * geometry.MainBytes()]);
    return mainAreas;
}

u32 Programmer::WindowBlocks() const
{
    // Never 0, even if one block exceeds the limit, because Walk and Stream advance by this
    // number. The job can only lower it, and 0 there means no wish.
    const u32 most = std::max(kMostWindowBytes / m_job.device.geometry.BlockBytes(), 1u);
    return m_job.windowBlocks ? std::min(m_job.windowBlocks, most) : most;
}

Result Programmer::WalkOrStream(WindowOperation operation, u32 blocks)
{
    return CanStream() ? Stream(operation, blocks) : Walk(operation, blocks);
}

Result Programmer::Walk(WindowOperation operation, u32 blocks)
{
    const u32 blockBytes = m_job.device.geometry.BlockBytes();

    // Each erased page of a window that the module has read would count as memory of its own till the window goes.
    std::shared_ptr<u8> buffer;
    // Holds `buffer` by reference, so it works on whichever window is current, and has to be
    // declared after it.
    const EveryFewBlocks releasing(m_host, kWindowBytesBetweenReleases, blockBytes, [&] { ReleaseFill(buffer); });

    Result result = Result::Pass;
    for (u32 first = 0; first < blocks && result == Result::Pass; first += WindowBlocks()) {
        // The last window takes what is left: 1000 blocks in windows of 256 end with one of 232.
        const u32 count = std::min(WindowBlocks(), blocks - first);
        const std::size_t bytes = std::size_t{count} * blockBytes;
        // Otherwise the old and the new window would both be in memory for a moment.
        buffer.reset(); // before the next is made
        buffer = m_host.ImageWindow(u64{first} * blockBytes, bytes);
        ImagePageInfo window = Window(buffer.get(), first, count, blockBytes, ImagePageInfo::kInMemory);
        result = (Loaded().*operation)(window);
    }
    return result;
}

bool Programmer::CanStream()
{
    return Loaded().IsSupported(AlgorithmTypes::SUPPORT_SWIFT_STREAM, nullptr);
}

Result Programmer::Stream(WindowOperation operation, u32 blocks)
{
    const u32 blockBytes = m_job.device.geometry.BlockBytes();
    // A streamed window carries no image data in memory, so one buffer with a fill pattern serves
    // all windows.
    const auto scratch = LazyMemory(std::min(WindowBlocks(), blocks) * blockBytes, kScratch);
    // The bound is tested first, so the host is not asked about blocks past the end. The program
    // selection applies to a verify too.
    const auto selected = [&](u32 block) { return block < blocks && m_host.IsSelected(BlockMap::Program, block); };
    Result result = Result::Pass;
    for (u32 first = 0; first < blocks && result == Result::Pass;) {
        u32 count = 0;
        // A window covers one unbroken run of selected blocks. With 0, 1, 2 and 4 selected out of
        // 6 and windows of 2, the windows are 0 to 1, then 2, then 4.
        while (count < WindowBlocks() && selected(first + count))
            ++count;
        if (count > 0) {
            ImagePageInfo window = Window(scratch.get(), first, count, blockBytes, ImagePageInfo::kStreamed);
            result = (Loaded().*operation)(window);
        }
        // With no selected block at `first`, steps over it; adding 0 would never end.
        first += std::max(count, 1u);
    }
    return result;
}

// The report

std::vector<std::string> Programmer::ParameterNames() const
{
    std::vector<std::string> names;
    // The job's own order comes first, each name once, and then the rest. Names without a value
    // are left out, which the lookup with at() in Report relies on.
    for (const std::string& name : m_job.parameterOrder)
        if (m_job.parameters.contains(name) && std::ranges::find(names, name) == names.end())
            names.push_back(name);
    for (const auto& [name, value] : m_job.parameters)
        if (std::ranges::find(names, name) == names.end())
            names.push_back(name);
    return names;
}

void Programmer::ClearLogs()
{
    m_host.eventLog.clear();
    m_kernel.debugText.clear();
    m_board.Misuse().Clear();
    // A device can stay in its socket from one load to the next and would bring its old violations
    // along.
    for (int dut : kDuts)
        if (NandDevice* device = Device(dut))
            device->violations.Clear();
}

JobReport Programmer::Report()
{
    JobReport report = {.error = m_error,
                        .operations = m_operations,
                        .failures = m_host.failures,
                        .eventLog = m_host.eventLog,
                        .debugText = m_kernel.debugText,
                        .leaks = m_leaks};
    Append(report.violations, "board", m_board.Misuse());
    // True also for an empty list of runs, so endedEarly compares the number of runs as well. That
    // catches a job that goOn stopped after passing operations.
    const bool completed =
        !m_error && std::ranges::all_of(m_operations, [](const auto& run) { return run.result == 0; });
    // A parameter that the module did not ask for may have been one that it would have asked for later.
    const bool endedEarly = !completed || m_operations.size() < m_job.operations.size();
    for (const std::string& name : ParameterNames()) {
        const Host::Reading reading = m_host.ReadingOf(name, m_job.parameters.at(name));
        if (reading == Host::Reading::Unread)
            (endedEarly ? report.unreachedParameters : report.unreadParameters).push_back(name);
        if (reading == Host::Reading::Mistyped)
            report.mistypedParameters.push_back(name);
    }
    report.unplacedImageBlocks = m_unplacedBlocks;
    report.deselectedForProgram = BlocksOf(m_job.deselectedForProgram, m_job.device.geometry.blocks);
    report.deselectedForErase = BlocksOf(m_job.deselectedForErase, m_job.device.geometry.blocks);
    for (int dut : kDuts) {
        if (!(FilledDuts() & DutBit(dut)))
            continue;
        // Misuse of the board counts against each filled socket, and the device's own violations
        // are added below: 2 and 3 make 5.
        SocketReport& socket = report.sockets[dut].emplace(SocketReport{.violations = m_board.Misuse().Count()});
        const auto first = std::ranges::find_if(report.failures,
                                                [&](const Failure& failure) { return failure.dutMask & DutBit(dut); });
        if (first != report.failures.end())
            socket.failure = *first;
        // An error or a failed operation fails every socket, even one that no failure names.
        socket.passed = completed && !socket.failure;
        // A DUT that is only pretended to be filled gets a report but has no device to ask.
        if (const NandDevice* device = Device(dut)) {
            socket.violations += device->violations.Count();
            Append(report.violations, std::string("socket ").append(std::to_string(SocketOf(dut))), device->violations);
        }
    }
    return report;
}

} // namespace sim
