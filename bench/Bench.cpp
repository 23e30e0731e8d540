// How fast a whole job runs on the workstation, what each operation would cost on the controller, and what each scheme
// costs beside "Skip Bad Blocks".

#include "bench/SchemeCosts.h"
#include "sim/Programmer.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sim::Operation;

constexpr sim::Geometry kDevice = {};
constexpr u32 kSkipBadBlocks = 0x01;

/// Random main areas and erased spare areas.
std::vector<u8> RandomBlocks(u32 blocks, u32 seed)
{
    std::minstd_rand random(seed + 1);
    std::vector<u8> bytes(blocks * kDevice.BlockBytes(), 0xFF);
    for (std::size_t page = 0; page < bytes.size(); page += kDevice.PageBytes())
        std::generate_n(&bytes[page], kDevice.MainBytes(), [&] { return static_cast<u8>(random() >> 8); });
    return bytes;
}

/// A temporary folder with an image that fills the device.
class Folder {
public:
    Folder() : m_path(std::filesystem::temp_directory_path() / ("qlsim-bench-" + std::to_string(getpid())))
    {
        std::filesystem::create_directory(m_path);
        std::ofstream file(Image(), std::ios::binary);
        for (u32 block = 0; block < kDevice.blocks; ++block)
            file.write(reinterpret_cast<const char*>(RandomBlocks(1, block).data()), kDevice.BlockBytes());
    }
    ~Folder() { std::filesystem::remove_all(m_path); }

    std::string Image() const { return m_path / "image.bin"; }

    std::string WriteJob(const char* controller) const
    {
        std::ofstream file(m_path / "job.toml");
        file << "image = 'image.bin'\nspare_in_image = true\ncontroller = '" << controller << "'\n"
             << "operations = ['id', 'erase', 'blank', 'program', 'verify']\n"
             << "[parameters]\n'Bad block handling type' = " << kSkipBadBlocks << "\n";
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
    double peakMiB;
};

/// Runs a program with its output thrown away. None unless it ends with status 0.
std::optional<Cost> Measure(std::vector<std::string> command)
{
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
    const bool ran = posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0 &&
                     wait4(child, &status, 0, &usage) == child;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    posix_spawn_file_actions_destroy(&actions);
    if (!ran || status != 0)
        return std::nullopt;
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return Cost{elapsed.count(), seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_maxrss / 1024.0};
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
