// What each scheme costs beside "Skip Bad Blocks": power-up, program and verify on the same devices, over as many
// pages as the scheme programs. A scheme may take up to 1.25 times as long, unless it rebuilds, or sends each socket
// its own copy of, every page.

#include "bench/SchemeCosts.h"

#include "bench/SchemeRows.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <unordered_set>

namespace {

using sim::Operation;

constexpr u32 kSkipBadBlocks = 0x01;
constexpr int kTimedCycles = 3;
constexpr double kLimit = 1.25;
constexpr u8 kCmdProgram = 0x80;

/// What the pages of a program were like.
struct Pages {
    u32 programmed = 0; ///< in the first socket: the pages of its good blocks that are not erased
    u32 rebuilt = 0;    ///< of these, the pages that equal no page of the image
    u32 perSocket = 0;  ///< program commands that the processor gave, with each socket's own data
    u32 shared = 0;     ///< program commands of the page engine, with the same data for all

    /// Every page that it programs is one that it rebuilt, or that it sent to each socket apart.
    bool Exempt() const { return programmed > 0 && (rebuilt >= programmed || perSocket >= programmed); }
};

struct Cost {
    double seconds = 0; ///< the fastest power-up, program and verify
    Pages pages = {};
    std::string failure = {}; ///< empty if every cycle passed
};

void CountCommands(const std::vector<sim::BusCycle>& cycles, Pages& pages)
{
    for (const sim::BusCycle& cycle : cycles) {
        if (cycle.kind == sim::BusCycle::Command && cycle.dutMask && cycle.values[0] == kCmdProgram)
            ++(cycle.byEngine ? pages.shared : pages.perSocket);
    }
}

void CountPages(sim::Programmer& programmer, Pages& pages)
{
    const std::vector<u8>& image = programmer.TheHost().Image();
    const sim::Geometry& geometry = programmer.Description().device.geometry;
    const auto bytesOf = [](std::span<const u8> page) {
        return std::string_view(reinterpret_cast<const char*>(page.data()), page.size());
    };
    std::unordered_set<std::string_view> imagePages;
    for (std::size_t start = 0; start + geometry.PageBytes() <= image.size(); start += geometry.PageBytes())
        imagePages.insert(bytesOf(std::span(image).subspan(start, geometry.PageBytes())));

    const sim::NandDevice& device = *programmer.Device(Dut1);
    for (u32 block = 0; block < geometry.blocks; ++block) {
        for (u32 page = 0; page < geometry.pagesPerBlock && !device.IsBad(block); ++page) {
            if (device.IsErased(block, page))
                continue;
            ++pages.programmed;
            pages.rebuilt += !imagePages.contains(bytesOf(device.Page(block, page)));
        }
    }
}

/// One power cycle on fresh devices. The time from power-up to the end of the verify; none if it failed.
std::optional<double> Cycle(sim::Programmer& programmer, Pages* counted)
{
    for (int dut : kDuts)
        programmer.InsertNew(dut);
    programmer.ClearLogs();
    const auto start = std::chrono::steady_clock::now();
    bool passed = programmer.PowerUp();
    programmer.TheBoard().TraceCycles(counted != nullptr);
    passed = passed && programmer.Run(Operation::Program);
    programmer.TheBoard().TraceCycles(false);
    passed = passed && programmer.Run(Operation::Verify);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    programmer.PowerDown();
    if (!passed || !Verdict(programmer.Report()).empty())
        return std::nullopt;
    if (counted) {
        CountCommands(programmer.TheBoard().Cycles(), *counted);
        programmer.TheBoard().TraceCycles(true); // lets go of the trace
        programmer.TheBoard().TraceCycles(false);
        CountPages(programmer, *counted);
    }
    return elapsed.count();
}

/// Loads the module as on a production line, counts the pages of one power cycle and times a few more.
Cost Measure(Job job)
{
    Cost cost;
    if (!job.KeepModule().PowerCycle())
        return {.failure = Verdict(job.Report())};
    sim::Programmer& programmer = job.Programmer();
    std::optional<double> fastest = Cycle(programmer, &cost.pages);
    for (int cycle = 0; cycle < kTimedCycles && fastest; ++cycle) {
        const std::optional<double> seconds = Cycle(programmer, nullptr);
        fastest = seconds ? std::min(*fastest, *seconds) : seconds;
    }
    programmer.Unload();
    cost.failure = fastest ? Verdict(programmer.Report()) : Verdict(programmer.Report()) + " (power cycle)";
    cost.seconds = fastest.value_or(0);
    return cost;
}

/// "Skip Bad Blocks" on the same devices, programming `pages` pages of the trial's pattern.
const Cost& SkipBadBlocks(const sim::Geometry& geometry, u32 pages)
{
    static std::vector<std::pair<std::pair<sim::Geometry, u32>, Cost>> known;
    for (const auto& [key, cost] : known)
        if (key == std::pair(geometry, pages))
            return cost;
    Job job(kSkipBadBlocks);
    job.Tolerant().Geometry(geometry).PatternBlocks((pages + geometry.pagesPerBlock - 1) / geometry.pagesPerBlock);
    job.Image().resize(std::size_t{pages} * geometry.PageBytes());
    return known.emplace_back(std::pair(geometry, pages), Measure(std::move(job))).second;
}

void SchemeCost(benchmark::State& state, const TrialRow& row)
{
    for (auto _ : state) {
        const Cost scheme = Measure(FlawlessJob(row));
        if (!scheme.failure.empty())
            return state.SkipWithError(scheme.failure.c_str());
        const Cost& skip = SkipBadBlocks(FlawlessJob(row).Geometry(), scheme.pages.programmed);
        if (!skip.failure.empty())
            return state.SkipWithError(("Skip Bad Blocks: " + skip.failure).c_str());
        state.SetIterationTime(scheme.seconds);
        const double ratio = scheme.seconds / skip.seconds;
        state.counters = {{"pages", scheme.pages.programmed}, {"per_socket", scheme.pages.perSocket},
                          {"shared", scheme.pages.shared},    {"rebuilt", scheme.pages.rebuilt},
                          {"skip_ms", skip.seconds * 1e3},    {"ratio", ratio},
                          {"exempt", scheme.pages.Exempt()},  {"over", ratio > kLimit && !scheme.pages.Exempt()}};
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
