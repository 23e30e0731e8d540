// How fast a whole job runs on the workstation, what each operation would cost on the controller, and what each scheme
// costs beside "Skip Bad Blocks".

#include "bench/SchemeCosts.h"
#include "sim/Programmer.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using sim::Operation;

constexpr sim::Geometry kDevice = {};
constexpr u32 kSkipBadBlocks = 0x01;

/// Random main areas and erased spare areas.
std::vector<u8> RandomBlocks(u32 blocks, u32 seed, const sim::Geometry& geometry = kDevice)
{
    std::minstd_rand random(seed + 1);
    std::vector<u8> bytes(std::size_t{blocks} * geometry.BlockBytes(), 0xFF);
    for (std::size_t page = 0; page < bytes.size(); page += geometry.PageBytes())
        std::generate_n(&bytes[page], geometry.MainBytes(), [&] { return static_cast<u8>(random() >> 8); });
    return bytes;
}

/// A new folder in the temporary one. Not named after the process: in a container that is the same on every run.
std::filesystem::path NewFolder(const char* prefix)
{
    std::string path = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    if (!mkdtemp(path.data()))
        throw std::filesystem::filesystem_error("mkdtemp", path, std::error_code(errno, std::generic_category()));
    return path;
}

/// `bytes` of an image of RandomBlocks, with or without their spare areas.
void WriteImage(const std::filesystem::path& path, const sim::Geometry& geometry, u64 bytes, bool spareInImage)
{
    std::ofstream file(path, std::ios::binary);
    const u32 kept = spareInImage ? geometry.PageBytes() : geometry.MainBytes();
    u64 written = 0;
    for (u32 block = 0; written < bytes; ++block) {
        const std::vector<u8> pages = RandomBlocks(1, block, geometry);
        for (std::size_t page = 0; page < pages.size() && written < bytes; page += geometry.PageBytes()) {
            const auto length = static_cast<std::streamsize>(std::min<u64>(kept, bytes - written));
            file.write(reinterpret_cast<const char*>(&pages[page]), length);
            written += static_cast<u64>(length);
        }
    }
}

/// A temporary folder with an image that fills the device.
class Folder {
public:
    Folder() : m_path(NewFolder("qlsim-bench-"))
    {
        WriteImage(Image(), kDevice, kDevice.blocks * u64{kDevice.BlockBytes()}, /*spareInImage*/ true);
    }
    ~Folder() { std::filesystem::remove_all(m_path); }

    std::string Image() const { return m_path / "image.bin"; }

    std::string WriteJob(const char* controller) const
    {
        std::ofstream file(m_path / "job.toml");
        // No socket has a bad block: the scheme need keep none of the image's blocks for them, and places them all.
        file << "image = 'image.bin'\nspare_in_image = true\ncontroller = '" << controller << "'\n"
             << "operations = ['id', 'erase', 'blank', 'program', 'verify']\n"
             << "[parameters]\n'Bad block handling type' = " << kSkipBadBlocks << "\n'BB: max allowed' = 0\n";
        for (int dut : kDuts)
            file << "[[socket]]\nnumber = " << SocketOf(dut) << "\n";
        return m_path / "job.toml";
    }

private:
    std::filesystem::path m_path;
};

struct Cost {
    double seconds;
    double cpuSeconds;
    double peakMiB; ///< the resident set at its largest, as the kernel kept it
    double pssMiB;  ///< the largest proportional set seen; 0 where it was not looked at
};

/// The process's proportional set size in MiB, from the kernel; 0 once it has gone. A page that the process maps more
/// than once, such as the erased fill that LazyMemory maps over and over, counts once here, but once for each mapping
/// in the resident set.
double ProportionalMiB(pid_t process)
{
    std::ifstream rollup("/proc/" + std::to_string(process) + "/smaps_rollup");
    std::string key;
    double kiB = 0;
    while (rollup >> key) {
        if (key == "Pss:" && rollup >> kiB)
            return kiB / 1024;
        rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

/// Runs a program with its output thrown away. None unless it ends with status 0. `watch`: looks at its
/// proportional set every few milliseconds while it runs, which costs it some time.
std::optional<Cost> Measure(std::vector<std::string> command, bool watch = false)
{
    constexpr auto kWatchInterval = std::chrono::milliseconds(5);
    std::vector<char*> arguments;
    for (std::string& argument : command)
        arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int status = 0;
    rusage usage = {};
    double pssMiB = 0;
    bool ran = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0;
    pid_t waited = 0;
    while (ran && watch && (waited = wait4(child, &status, WNOHANG, &usage)) == 0) {
        pssMiB = std::max(pssMiB, ProportionalMiB(child));
        std::this_thread::sleep_for(kWatchInterval);
    }
    ran = ran && (waited == child || wait4(child, &status, 0, &usage) == child);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!ran || status != 0)
        return std::nullopt;
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return Cost{elapsed.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss / 1024.0, pssMiB};
}

/// qlsim on a full image in four sockets, against md5sum over that image four times. `limit` is the ratio to stay
/// under; on a machine that is busy with other work, go by the ratio of processor times.
void WholeJob(benchmark::State& state, const char* controller, double limit)
{
    static const Folder folder;
    for (auto _ : state) {
        const auto yardstick = Measure({"md5sum", folder.Image(), folder.Image(), folder.Image(), folder.Image()});
        const auto job = Measure({QLSIM, folder.WriteJob(controller)});
        if (!yardstick || !job)
            return state.SkipWithError(job ? "md5sum failed" : "the job failed");
        state.SetIterationTime(job->seconds);
        state.counters = {{"md5sum_s", yardstick->seconds},
                          {"ratio", job->seconds / yardstick->seconds},
                          {"cpu_ratio", job->cpuSeconds / yardstick->cpuSeconds},
                          {"limit", limit},
                          {"peak_MiB", job->peakMiB}};
    }
}

/// What a job may hold at most: the devices' written data, the image's pages that the job touches, and this.
constexpr double kMemoryAllowanceMiB = 64;

/// A job of its own folder, for the peak memory of qlsim on a device of `geometry` with an image of `imageBytes`.
struct MemoryCase {
    const char* name;
    sim::Geometry geometry;
    u64 imageBytes;         ///< random main areas where the job programs; else a file without data
    const char* operations; ///< in TOML
    u32 sockets;
    double writtenMiB;  ///< what the devices hold at the end, in all
    double touchedMiB;  ///< the image's pages that the job looks at
    double goalMiB = 0; ///< 0: what the devices hold and the job touches, and kMemoryAllowanceMiB
    bool spareInImage = true;
};

/// Runs the job in a folder of its own, and throws the folder away.
std::optional<Cost> MeasureCase(const MemoryCase& job)
{
    const std::filesystem::path folder = NewFolder("qlsim-memory-");
    const bool programs = job.writtenMiB > 0;
    WriteImage(folder / "image.bin", job.geometry, programs ? job.imageBytes : 0, job.spareInImage);
    if (!programs)
        std::filesystem::resize_file(folder / "image.bin", job.imageBytes);
    {
        std::ofstream file(folder / "job.toml");
        const sim::Geometry& device = job.geometry;
        file << "image = 'image.bin'\nspare_in_image = " << (job.spareInImage ? "true" : "false")
             << "\noperations = " << job.operations << "\n"
             << (std::string_view(job.operations).find("'read'") != std::string_view::npos ? "read_to = 'read.bin'\n"
                                                                                           : "")
             << "[device]\nblocks = " << device.blocks << "\npages_per_block = " << device.pagesPerBlock
             << "\nmain_words = " << device.mainWords << "\nspare_words = " << device.spareWords
             << "\nbus_bits = " << device.busBits << "\n[parameters]\n'Bad block handling type' = 0\n";
        for (u32 socket = 1; socket <= job.sockets; ++socket)
            file << "[[socket]]\nnumber = " << socket << "\n";
    }
    const auto cost = Measure({QLSIM, folder / "job.toml"}, /*watch*/ true);
    std::filesystem::remove_all(folder);
    return cost;
}

void PeakMemory(benchmark::State& state, const MemoryCase& job)
{
    for (auto _ : state) {
        const auto cost = MeasureCase(job);
        if (!cost)
            return state.SkipWithError("the job failed");
        const double goal = job.goalMiB ? job.goalMiB : job.writtenMiB + job.touchedMiB + kMemoryAllowanceMiB;
        state.SetIterationTime(cost->seconds);
        state.counters = {{"peak_MiB", cost->peakMiB},
                          {"pss_MiB", cost->pssMiB},
                          {"goal_MiB", goal},
                          {"within", cost->peakMiB <= goal}};
    }
}

/// The job with main areas only against the same job with whole pages: the host copies the main areas into windows
/// of whole pages, which is to cost little more than the image itself.
void MainAreasOnly(benchmark::State& state, const MemoryCase& job)
{
    constexpr double kMostRatio = 1.15;
    MemoryCase wholePages = job;
    wholePages.spareInImage = true;
    wholePages.imageBytes = job.imageBytes / job.geometry.MainBytes() * job.geometry.PageBytes();
    for (auto _ : state) {
        const auto mainOnly = MeasureCase(job), whole = MeasureCase(wholePages);
        if (!mainOnly || !whole)
            return state.SkipWithError("the job failed");
        const double ratio = mainOnly->peakMiB / whole->peakMiB;
        state.SetIterationTime(mainOnly->seconds);
        state.counters = {{"peak_MiB", mainOnly->peakMiB},     {"pss_MiB", mainOnly->pssMiB},
                          {"whole_pages_MiB", whole->peakMiB}, {"ratio", ratio},
                          {"goal_ratio", kMostRatio},          {"within", ratio <= kMostRatio}};
    }
}

/// The README's example as it is: qlsim itself, main areas only, in four sockets.
void ExampleMemory(benchmark::State& state)
{
    constexpr double kGoalMiB = 96;
    // The example names its image "../build/qlsim": a copy of it gets a link of that name beside its folder.
    const std::filesystem::path folder = NewFolder("qlsim-example-");
    std::filesystem::create_directories(folder / "examples");
    std::filesystem::create_directories(folder / "build");
    std::filesystem::copy_file(EXAMPLE, folder / "examples/example.toml");
    std::filesystem::create_symlink(QLSIM, folder / "build/qlsim");
    for (auto _ : state) {
        const auto cost = Measure({QLSIM, folder / "examples/example.toml"}, /*watch*/ true);
        if (!cost) {
            state.SkipWithError("the job failed");
            break;
        }
        state.SetIterationTime(cost->seconds);
        state.counters = {{"peak_MiB", cost->peakMiB},
                          {"pss_MiB", cost->pssMiB},
                          {"goal_MiB", kGoalMiB},
                          {"within", cost->peakMiB <= kGoalMiB}};
    }
    std::filesystem::remove_all(folder);
}

/// How long the device itself is busy with a page; an erase is shared out among the pages of its block.
double BusyTime(Operation operation)
{
    if (operation == Operation::Erase)
        return double{sim::kEraseTime} / kDevice.pagesPerBlock;
    return operation == Operation::Program ? sim::kProgramTime : sim::kReadTime;
}

/// Register accesses and virtual time for each page. `engine_polls` are those of the accesses that only wait.
void PerPage(benchmark::State& state, sim::Controller controller, Operation operation)
{
    constexpr u32 kBlocks = 64;
    const std::vector<sim::BlockRange> rest = {{kBlocks, kDevice.blocks}};
    const bool needsData = operation == Operation::Verify || operation == Operation::Read;
    sim::JobDescription job = {.image = RandomBlocks(kBlocks, 0),
                               .operations =
                                   needsData ? std::vector{Operation::Program, operation} : std::vector{operation},
                               .controller = controller,
                               .parameters = {{"Bad block handling type", kSkipBadBlocks}},
                               .deselectedForProgram = rest,
                               .readBlocks = kBlocks};
    std::fill_n(job.sockets.begin(), operation == Operation::Read ? 1 : MAX_SOCKET_NUM, sim::Specimen{});
    const double pages = (operation == Operation::Erase ? kDevice.blocks : kBlocks) * kDevice.pagesPerBlock;

    for (auto _ : state) {
        const sim::JobReport report = sim::Programmer(job).RunJob();
        if (!report.Passed() || !report.violations.empty())
            return state.SkipWithError("the job failed");
        const sim::Effort& effort = report.operations.back().effort;
        state.counters = {{"accesses", effort.accesses / pages},
                          {"engine_polls", effort.enginePolls / pages},
                          {"virtual_us", effort.nanoseconds / pages / sim::kMicrosecond},
                          {"device_busy_us", BusyTime(operation) / sim::kMicrosecond}};
    }
}

[[maybe_unused]] const bool kRegistered = [] {
    const struct {
        const char* name;
        sim::Controller build;
        double limit;
    } controllers[] = {
        {"standard", sim::kStandard, 4}, {"accelerated", sim::kAccelerated, 1.5}, {"streaming", sim::kStreaming, 1.5}};

    for (const auto& [name, build, limit] : controllers)
        benchmark::RegisterBenchmark(Format("WholeJob/%s", name).c_str(), WholeJob, name, limit)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    // The served device, and the largest that qlsim takes: just under 4 GiB with the spare areas; and one of 2 GiB
    // with 16 KiB pages, which takes the largest windows (512 MiB), with a small image.
    constexpr sim::Geometry kLargest = {.blocks = 31775};
    constexpr sim::Geometry kLargePages = {.blocks = 511, .pagesPerBlock = 256, .mainWords = 8192, .busBits = 16};
    const double servedMiB = kDevice.blocks * kDevice.BlockBytes() / double{1 << 20};
    const char* const kWholeJob = "['id', 'erase', 'blank', 'program', 'verify']";
    static const MemoryCase memoryCases[] = {
        {"served/id", kDevice, kDevice.blocks * u64{kDevice.BlockBytes()}, "['id']", 4, 0, 0},
        {"served/program", kDevice, kDevice.blocks * u64{kDevice.BlockBytes()}, "['program', 'verify']", 4,
         4 * servedMiB, servedMiB},
        {"served/read", kDevice, 0, "['read']", 1, 0, 0},
        {"largest/id", kLargest, kLargest.blocks * u64{kLargest.BlockBytes()}, "['id']", 4, 0, 0},
        {"largest/read", kLargest, 0, "['read']", 1, 0, 0},
        {"16KiB-pages/5MiB-image", kLargePages, 5 << 20, kWholeJob, 4, 4 * 5, 5, 96},
    };
    for (const MemoryCase& job : memoryCases)
        benchmark::RegisterBenchmark(Format("Memory/%s", job.name).c_str(), PeakMemory, job)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    static const MemoryCase mainAreas = {
        "served/main-areas", kDevice, 128 << 20, "['program', 'verify']", 4, 4 * 128, 128, 0, /*spareInImage*/ false};
    benchmark::RegisterBenchmark("Memory/served/main-areas", MainAreasOnly, mainAreas)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Memory/example", ExampleMemory)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (const auto& [name, build, limit] : controllers)
        for (Operation operation :
             {Operation::Erase, Operation::Blank, Operation::Program, Operation::Verify, Operation::Read})
            benchmark::RegisterBenchmark(Format("PerPage/%s/%s", name, NameOf(operation)).c_str(), PerPage, build,
                                         operation)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RegisterSchemeCosts();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
