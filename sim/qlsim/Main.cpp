// qlsim: runs a job file through the module, on the stand-ins.

#include "sim/qlsim/Console.h"
#include "sim/qlsim/JobFile.h"
#include "sim/qlsim/JsonReport.h"
#include "sim/qlsim/ReadArea.h"
#include "sim/qlsim/TemporaryFiles.h"

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace qlsim;

namespace {

enum ExitStatus { kPassed = 0, kFailed = 1, kRefused = 2, kFatalError = 3 };

struct Options {
    std::string job;
    std::string report;
    bool verbose = false;
};

void LoadDevices(const JobFile& job, sim::Programmer& programmer)
{
    for (int dut : kDuts)
        if (job.flash[dut] && std::filesystem::exists(job.flash[dut]->Name()))
            LoadDump(job.flash[dut]->Name(), programmer.Description().device.geometry, *programmer.Device(dut));
}

bool ReadSucceeded(const sim::JobReport& report)
{
    bool succeeded = false;
    for (const sim::OperationReport& done : report.operations)
        if (done.operation == sim::Operation::Read)
            succeeded = done.result == 0;
    return succeeded;
}

void Write(OutputFile& file, const auto& contents)
{
    file.Write(contents);
    file.Commit();
}

/// An output that is not written vanishes with the job.
void WriteOutputs(const JobFile& job, sim::Programmer& programmer, const sim::JobReport& report,
                  const ReadIntoFile* read)
{
    if (job.report)
        Write(*job.report, JsonReport(report));
    if (read && ReadSucceeded(report)) {
        read->WriteTo(*job.readTo, programmer.Description().device.geometry, programmer.Description().spareInImage);
        job.readTo->Commit();
    }
    for (int dut : kDuts) {
        if (job.flash[dut])
            SaveDump(*job.flash[dut], programmer.Description().device.geometry, *programmer.Device(dut));
        if (job.listing[dut])
            Write(*job.listing[dut], programmer.Device(dut)->Listing());
    }
}

ExitStatus Run(const Options& options)
{
    ExitStatus onTrouble = kRefused;
    try {
        JobFile job = ReadJobFile(options.job, options.report);
        sim::Programmer programmer(std::move(job.description));
        LoadDevices(job, programmer);
        std::optional<ReadIntoFile> read;
        if (job.readTo)
            programmer.ReadInto(&read.emplace(job.readTo->Name().parent_path()));

        onTrouble = kFatalError;
        Console console(programmer, options.verbose);
        sim::JobReport report = programmer.RunJob();
        console.WarnOfParameters(report, job.parameters, options.job);
        console.WarnOfUnplacedBlocks(report);
        console.Summarize(report);
        WriteOutputs(job, programmer, report, read ? &*read : nullptr);
        return report.error ? kFatalError : report.Passed() ? kPassed : kFailed;
    } catch (const std::exception& trouble) {
        std::fprintf(stderr, "qlsim: %s\n", trouble.what());
        return onTrouble;
    } catch (...) {
        // Caught, so that the outputs' temporary files are removed on the way.
        std::fprintf(stderr, "qlsim: the job ended in an exception of an unknown kind\n");
        return kFatalError;
    }
}

/// A descriptor 0, 1 or 2 that the caller closed would be taken by the first file that the run opens, and an output
/// would receive the console's text.
bool OpenStandardDescriptors()
{
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
        if (fcntl(descriptor, F_GETFD) < 0 && errno == EBADF &&
            open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY) != descriptor)
            return false;
    return true;
}

/// As the standard tools do, a run whose console text could not all be written says so and ends with exit 3. Standard
/// error has no buffer: a write that failed there has nowhere to be told.
void CheckStandardStreams()
{
    // A failed write keeps its bytes in the buffer, so that the last flush fails again and says why.
    errno = 0;
    int error = std::fflush(stdout) != 0 ? errno : 0;
    const bool failed = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 && error == 0)
        error = errno;
    if (failed || error != 0) {
        if (error != 0)
            std::fprintf(stderr, "qlsim: write error: %s\n", std::strerror(error));
        else
            std::fprintf(stderr, "qlsim: write error\n");
        _exit(kFatalError);
    }
    if (std::fflush(stderr) != 0 || std::ferror(stderr))
        _exit(kFatalError);
}

} // namespace

int main(int argc, char** argv)
{
    if (!OpenStandardDescriptors()) {
        std::fprintf(stderr, "qlsim: /dev/null: %s\n", std::strerror(errno));
        return kFatalError;
    }
    TemporaryFiles::RemoveOnSignals();
    // Checked on every way out of main; 3 is the highest status, so none is lowered.
    std::atexit(CheckStandardStreams);

    Options options;
    CLI::App app("Runs a programming job on simulated NAND devices.", "qlsim");
    app.add_option("job", options.job, "The job file")->type_name("JOB.toml")->required();
    app.add_option("--report", options.report, "Write the outcome to this file")->type_name("FILE.json");
    app.add_flag("--verbose", options.verbose, "Also print the debug channel");
    app.footer("Exit status: 0 every socket passed, 1 a socket or an operation failed, 2 job refused, 3 fatal error.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& help) {
        return app.exit(help) == 0 ? kPassed : kRefused;
    } catch (const CLI::ParseError& error) {
        std::fprintf(stderr, "qlsim: %s\n", error.what());
        return kRefused;
    }
    if (app.count("--report") > 0 && options.report.empty()) {
        std::fputs("qlsim: \"--report\" must name a file\n", stderr);
        return kRefused;
    }
    return Run(options);
}
