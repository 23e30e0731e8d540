// qlsim: runs a job file through the module, on the stand-ins.

#include "sim/qlsim/Console.h"
#include "sim/qlsim/JobFile.h"
#include "sim/qlsim/ReadArea.h"
#include "sim/qlsim/Signals.h"
#include "sim/qlsim/TemporaryFiles.h"

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <system_error>

using namespace qlsim;

namespace {

enum ExitStatus { kPassed = 0, kFailed = 1, kRefused = 2, kFatalError = 3 };

struct Options {
    std::string job;
    std::string report;
    bool verbose = false;
};

/// What the devices hold before the job: the dumps that exist, read from the files that the job file's check opened.
void LoadDevices(const JobFile& job, sim::Programmer& programmer)
{
    for (int dut : kDuts)
        if (job.dumps[dut])
            LoadDump(job.dumps[dut], job.flash[dut]->Name(), programmer.Description().device.geometry,
                     *programmer.Device(dut));
}

/// What the devices hold is not the image, or not all of it: no socket passed. Nor can the image tell which of its
/// blocks hold data.
void ReportImageChange(sim::JobReport& report, const Path& image)
{
    std::fflush(stdout);
    std::fprintf(stderr, "qlsim: %s: the image changed while the job ran\n", image.c_str());
    report.imageChanged = true;
    report.unplacedImageBlocks.clear();
    for (auto& socket : report.sockets)
        if (socket)
            socket->passed = false;
}

/// The devices' work and what the console says of it.
sim::JobReport RunJob(JobFile& job, sim::Programmer& programmer, const Options& options)
{
    Console console(programmer, options.verbose);
    sim::JobReport report = programmer.RunJob();
    const bool imageChanged = job.image && job.image->Changed();
    console.WarnOfParameters(report, job.parameters, options.job);
    if (imageChanged)
        ReportImageChange(report, job.image->Name());
    console.WarnOfUnplacedBlocks(report);
    console.Summarize(report);
    return report;
}

/// A job is refused before any device is touched: every check of the job file and its files, and the making of every
/// output, come first. Whatever happens after, the outputs are written with what the devices hold.
ExitStatus Run(const Options& options)
{
    ExitStatus onTrouble = kRefused;
    try {
        JobFile job = ReadJobFile(options.job, options.report);
        sim::Programmer programmer(std::move(job.description));
        if (job.image)
            programmer.goOn = [&] { return !job.image->Changed(); };
        LoadDevices(job, programmer);
        std::optional<ReadIntoFile> read;
        if (job.readTo)
            programmer.ReadInto(&read.emplace(job.readTo->Folder(), job.readTo->FolderDescriptor()));

        onTrouble = kFatalError;
        const sim::JobReport report = RunJob(job, programmer, options);
        const bool written = WriteOutputs(job, programmer, report, read ? &*read : nullptr);
        return report.error || report.imageChanged || !written ? kFatalError : report.Passed() ? kPassed : kFailed;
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
    // The stream drops what it could not write, and the reason with it: where the last flush has no reason to give,
    // the console kept the first.
    errno = 0;
    int error = std::fflush(stdout) != 0 ? errno : 0;
    const bool failed = std::ferror(stdout) != 0;
    errno = 0;
    if (std::fclose(stdout) != 0 && error == 0)
        error = errno;
    if (error == 0)
        error = Console::WriteError();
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
    Signals::EndRunOnSignals(TemporaryFiles::RemoveAll);
    // Checked on every way out of main; 3 is the highest status, so none is lowered.
    std::atexit(CheckStandardStreams);

    Options options;
    CLI::App app("Runs a programming job on simulated NAND devices.", "qlsim");
    app.add_option("job", options.job, "The job file")->type_name("JOB.toml")->required();
    app.add_option("--report", options.report, "Write the outcome to this file")->type_name("FILE.json");
    app.add_flag("--verbose", options.verbose, "Also print the debug channel");
    app.set_version_flag("--version", "qlsim " QLSIM_VERSION, "Print the version and exit");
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
