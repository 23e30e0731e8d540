// What each scheme costs beside "Skip Bad Blocks": power-up, program and verify on the same devices, over as many
// pages as the scheme programs. A scheme may take up to 1.25 times as long, unless it rebuilds, or sends each socket
// its own copy of, every page of the image.

#include "bench/SchemeCosts.h"

#include "bench/SchemeRows.h"
#include "sim/ModuleTables.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <limits>
#include <set>
#include <unordered_map>
#include <utility>

namespace {

using sim::BusCycle;
using sim::Operation;

constexpr u32 kSkipBadBlocks = 0x01;
constexpr int kTimedCycles = 15;
/// Of the trial's 128-block devices.
constexpr u32 kImageBlocks = 96;
constexpr double kLimit = 1.25;

/// What the first socket's pages were like after a program.
struct Pages {
    u32 programmed = 0; ///< the pages of its good blocks that are not erased
    u32 direct = 0;     ///< of these, the pages that the processor sent, each socket its own data
    u32 image = 0;      ///< of these, the pages whose main area is that of a page of the image
    u32 rebuilt = 0;    ///< of the image's pages, those whose spare area differs from the image's
    u32 perSocket = 0;  ///< of the image's pages, those that the processor sent
    u32 special = 0;    ///< of the image's pages, those that were rebuilt or sent per socket

    /// No page of the image is programmed as it stands: each is rebuilt, sent per socket, or not there at all because
    /// the scheme makes its pages of the image in a format of its own.
    bool Exempt() const { return programmed > 0 && special == image; }
};

struct Phases {
    double powerUp = 0, program = 0, verify = 0;
    double onTheBoard = 0; ///< the same steps on the board's virtual clock, which no other work disturbs

    double Seconds() const { return powerUp + program + verify; }
};

struct Cost {
    Phases fastest = {};
    Pages pages = {};
    std::string failure = {}; ///< empty if every power cycle passed
};

using PageAddress = std::pair<u32, u32>;

std::string_view BytesOf(std::span<const u8> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

/// The pages of the first socket that a program command of the processor's, not the page engine's, addressed.
std::set<PageAddress> DirectPages(const std::vector<BusCycle>& cycles, const sim::Chip& chip)
{
    const auto isDirectProgram = [](const BusCycle& cycle) {
        return cycle.kind == BusCycle::Command && !cycle.byEngine && cycle.dutMask & DutBit(Dut1) &&
               cycle.values[Dut1] == sim::kCmdProgram;
    };
    std::set<PageAddress> pages;
    for (auto command = cycles.begin(); command != cycles.end(); ++command) {
        if (!isDirectProgram(*command))
            continue;
        // Column cycles first, then the row, low byte first.
        u64 row = 0;
        u32 cycle = 0;
        for (auto address = command + 1; address != cycles.end() && address->kind == BusCycle::Address; ++address)
            if (cycle++ >= chip.columnCycles)
                row |= u64{address->values[Dut1] & 0xFFu} << 8 * (cycle - 1 - chip.columnCycles);
        const u32 pagesPerBlock = chip.geometry.pagesPerBlock;
        pages.insert({static_cast<u32>(row / pagesPerBlock), static_cast<u32>(row % pagesPerBlock)});
    }
    return pages;
}

Pages CountPages(sim::Programmer& programmer, const std::set<PageAddress>& directPages)
{
    const sim::Geometry& geometry = programmer.Description().device.geometry;
    const std::span<const u8> image = programmer.TheHost().Image();
    std::unordered_map<std::string_view, std::string_view> imagePages; // by main area
    for (std::size_t start = 0; start + geometry.PageBytes() <= image.size(); start += geometry.PageBytes()) {
        const std::span<const u8> page = image.subspan(start, geometry.PageBytes());
        imagePages.emplace(BytesOf(page.first(geometry.MainBytes())), BytesOf(page));
    }

    Pages pages;
    const sim::NandDevice& device = *programmer.Device(Dut1);
    for (u32 block = 0; block < geometry.blocks; ++block) {
        for (u32 page = 0; page < geometry.pagesPerBlock && !device.IsBad(block); ++page) {
            if (device.IsErased(block, page))
                continue;
            const bool perSocket = directPages.contains({block, page});
            ++pages.programmed;
            pages.direct += perSocket;
            const std::span<const u8> cells = device.Page(block, page);
            const auto found = imagePages.find(BytesOf(cells.first(geometry.MainBytes())));
            if (found == imagePages.end())
                continue;
            const bool rebuilt = found->second != BytesOf(cells);
            ++pages.image;
            pages.rebuilt += rebuilt;
            pages.perSocket += perSocket;
            pages.special += rebuilt || perSocket;
        }
    }
    return pages;
}

/// Of both threads, the host's and the module's; unlike the clock on the wall, it does not count other programs' work.
double ProcessorSeconds()
{
    timespec time = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return time.tv_sec + time.tv_nsec / 1e9;
}

/// The processor time since `start`, which moves on to now.
double Lap(double& start)
{
    const double now = ProcessorSeconds();
    return now - std::exchange(start, now);
}

/// One power cycle on fresh devices; none if it failed. With `counted`, the program's bus cycles are traced, which
/// takes longer, and its pages are counted.
std::optional<Phases> Cycle(sim::Programmer& programmer, Pages* counted)
{
    for (int dut : kDuts)
        programmer.InsertNew(dut);
    programmer.ClearLogs();
    sim::Board& board = programmer.TheBoard();

    Phases phases;
    const sim::Effort before = board.EffortSoFar();
    double start = ProcessorSeconds();
    bool passed = programmer.PowerUp();
    phases.powerUp = Lap(start);
    board.TraceCycles(counted != nullptr);
    passed = passed && programmer.Run(Operation::Program);
    board.TraceCycles(false);
    phases.program = Lap(start);
    passed = passed && programmer.Run(Operation::Verify);
    phases.verify = Lap(start);
    phases.onTheBoard = (board.EffortSoFar() - before).nanoseconds / 1e9;
    // After a fatal error the module is not called again.
    if (!programmer.Report().error)
        programmer.PowerDown();
    if (!passed || !Verdict(programmer.Report()).empty())
        return std::nullopt;

    if (counted) {
        const sim::Chip chip = sim::ModuleTables(programmer.Description().device).ChipType();
        *counted = CountPages(programmer, DirectPages(board.Cycles(), chip));
        board.TraceCycles(true); // lets go of the trace
        board.TraceCycles(false);
    }
    return phases;
}

/// Loads the module as on a production line, counts the pages of one power cycle and times a few more.
Cost Measure(Job job)
{
    Cost cost;
    if (!job.KeepModule().PowerCycle())
        return {.failure = Verdict(job.Report())};
    sim::Programmer& programmer = job.Programmer();
    bool passed = Cycle(programmer, &cost.pages).has_value();
    cost.fastest.powerUp = std::numeric_limits<double>::infinity();
    for (int cycle = 0; cycle < kTimedCycles && passed; ++cycle) {
        const std::optional<Phases> phases = Cycle(programmer, nullptr);
        passed = phases.has_value();
        if (passed && phases->Seconds() < cost.fastest.Seconds())
            cost.fastest = *phases;
    }
    programmer.Unload();
    cost.failure = Verdict(programmer.Report());
    if (!passed)
        cost.failure += " (in a power cycle)";
    return cost;
}

/// "Skip Bad Blocks" on the same devices, programming `pages` pages of the trial's pattern out of an image of
/// `imageBlocks` blocks, the rest of which the host deselects: the host then has as much to do as for the scheme.
/// Measured right after the scheme, so that the two see the machine alike.
Cost SkipBadBlocks(const sim::Geometry& geometry, u32 pages, u32 imageBlocks)
{
    const u32 blocks = (pages + geometry.pagesPerBlock - 1) / geometry.pagesPerBlock;
    Job job(kSkipBadBlocks);
    job.Tolerant().Geometry(geometry).PatternBlocks(blocks);
    job.Image().resize(std::size_t{pages} * geometry.PageBytes());
    if (imageBlocks > blocks) {
        job.Image().resize(std::size_t{imageBlocks} * geometry.BlockBytes(), 0xFF);
        job.Deselect(blocks, imageBlocks - blocks);
    }
    return Measure(std::move(job));
}

/// The job's cost, and the blocks of its image.
std::pair<Cost, u32> MeasureWithImage(Job job)
{
    const u32 imageBlocks = job.ImageBlocks();
    return {Measure(std::move(job)), imageBlocks};
}

/// The scheme on an image of most of the device, as on a production line, where a few pages of its own weigh little
/// beside the image's; or, if its set-up does not fit such an image, on the trial's.
std::pair<Cost, u32> MeasureScheme(const TrialRow& row)
{
    auto measured = MeasureWithImage(FlawlessJob(row, kImageBlocks));
    if (measured.first.failure.empty())
        return measured;
    return MeasureWithImage(FlawlessJob(row));
}

void SchemeCost(benchmark::State& state, const TrialRow& row)
{
    for (auto _ : state) {
        const auto [scheme, imageBlocks] = MeasureScheme(row);
        if (!scheme.failure.empty())
            return state.SkipWithError(scheme.failure.c_str());
        const Cost skip = SkipBadBlocks(FlawlessJob(row).Geometry(), scheme.pages.programmed, imageBlocks);
        if (!skip.failure.empty())
            return state.SkipWithError(("Skip Bad Blocks: " + skip.failure).c_str());

        const Phases& phases = scheme.fastest;
        const Pages& pages = scheme.pages;
        const double ratio = phases.Seconds() / skip.fastest.Seconds();
        state.SetIterationTime(phases.Seconds());
        state.counters = {{"pages", pages.programmed},
                          {"direct", pages.direct},
                          {"image", pages.image},
                          {"per_socket", pages.perSocket},
                          {"rebuilt", pages.rebuilt},
                          {"power_up_ms", phases.powerUp * 1e3},
                          {"program_ms", phases.program * 1e3},
                          {"verify_ms", phases.verify * 1e3},
                          {"skip_ms", skip.fastest.Seconds() * 1e3},
                          {"ratio", ratio},
                          {"board_ratio", phases.onTheBoard / skip.fastest.onTheBoard},
                          {"image_blocks", imageBlocks},
                          {"exempt", pages.Exempt()},
                          {"over", ratio > kLimit && !pages.Exempt()}};
    }
}

} // namespace

void RegisterSchemeCosts()
{
    for (const Scheme& scheme : RegisteredSchemes()) {
        const std::string name = Format("Scheme/%02X %s", scheme.id, scheme.name.c_str());
        if (!scheme.row) {
            benchmark::RegisterBenchmark(name.c_str(),
                                         [](benchmark::State& state) { state.SkipWithError("no trial row"); });
            continue;
        }
        benchmark::RegisterBenchmark(name.c_str(), SchemeCost, *scheme.row)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}
