// How much of the private heap each scheme's job takes: the algorithm object, its controller driver and its scheme
// object. Built for the target's processor too (build-powerpc/bench/heap, under qemu-ppc), where the objects have the
// target's sizes.

#include "bench/SchemeRows.h"

#include "host/LM_Phapi.h"

#include <algorithm>
#include <bit>
#include <cstdio>

namespace {

constexpr u32 kHeapBytes = 14336;

struct HeapUse {
    const Scheme* scheme;
    u32 afterInitialize = 0;
    u32 peak = 0; ///< over loading, a power cycle, and a program and verify
    std::string failure = {};
};

HeapUse Measure(const Scheme& scheme)
{
    HeapUse use = {&scheme};
    if (!scheme.row)
        return use.failure = "no trial row", use;
    const auto sample = [&use] { use.peak = std::max(use.peak, LM_Phapi::HeapBytesHeld()); };

    // Made after `use`, so that the samples of its unloading still find it.
    Job job = FlawlessJob(*scheme.row);
    // Blocks are taken while the module starts and Initialize runs; the checks and the event log look in meanwhile.
    job.KeepModule().BeforeRun([&](sim::Programmer& programmer) {
        programmer.TheHost().onSystemCheck = sample;
        programmer.TheHost().onEvent = [&](const std::string&) { sample(); };
    });
    if (!job.PowerCycle())
        return use.failure = Verdict(job.Report()), use;
    use.afterInitialize = LM_Phapi::HeapBytesHeld();
    sample();
    if (!job.ProgramAndVerify())
        return use.failure = Verdict(job.Report()), use;
    sample();
    return use;
}

} // namespace

int main()
{
    const std::vector<Scheme> schemes = RegisteredSchemes();
    std::vector<HeapUse> uses;
    for (const Scheme& scheme : schemes)
        uses.push_back(Measure(scheme));
    std::ranges::stable_sort(uses, std::greater(), &HeapUse::peak);

    std::printf("Private heap of %u bytes, on a %zu-bit %s-endian machine\n\n", kHeapBytes, 8 * sizeof(void*),
                std::endian::native == std::endian::big ? "big" : "little");
    std::printf("  ID  %-50s  after Initialize   peak   free\n", "scheme");
    int failures = 0;
    for (const HeapUse& use : uses) {
        std::printf("0x%02X  %-50s  %16u  %5u  %5u", use.scheme->id, use.scheme->name.c_str(), use.afterInitialize,
                    use.peak, kHeapBytes - use.peak);
        std::printf(use.failure.empty() ? "\n" : "  failed: %s\n", use.failure.c_str());
        failures += !use.failure.empty();
    }
    return failures == 0 ? 0 : 1;
}
