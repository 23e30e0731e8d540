// qlsim: runs a job file through the module, on the stand-ins.

#include "sim/qlsim/Console.h"
#include "sim/qlsim/JobFile.h"
#include "sim/qlsim/JsonReport.h"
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

#include <functional>
#include <system_error>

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

/// Writes an output and gives it its name. One that cannot be written is named on standard error and in
/// `unwritten`, and its temporary file goes at once, which leaves its room to the others.
void WriteOutput(Output& output, std::vector<UnwrittenOutput>& unwritten, const std::function<void(OutputFile&)>& write)
{
    try {
        write(*output);
        output->Commit();
        return;
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "qlsim: %s\n", error.what());
        unwritten.push_back({output->Label(), error.code().message()});
    }
    output.reset();
}

/// Each output on its own, the report last, which names those that could not be written. The copy of a read is
/// written only after a read that succeeded. False when an output, or the report, was not written.
bool WriteOutputs(JobFile& job, sim::Programmer& programmer, const sim::JobReport& report, const ReadIntoFile* read)
{
    const sim::Geometry& geometry = programmer.Description().device.geometry;
    std::vector<UnwrittenOutput> unwritten;
    if (read && read->Failure()) {
        std::fprintf(stderr, "qlsim: %s\n", read->Failure()->what());
        unwritten.push_back({job.readTo->Label(), read->Failure()->code().message()});
    } else if (read && ReadSucceeded(report)) {
        const bool spareInImage = programmer.Description().spareInImage;
        WriteOutput(job.readTo, unwritten, [&](OutputFile& file) { read->WriteTo(file, geometry, spareInImage); });
    }
    for (int dut : kDuts) {
        const sim::NandDevice* device = programmer.Device(dut);
        if (job.flash[dut])
            WriteOutput(job.flash[dut], unwritten, [&](OutputFile& file) { SaveDump(file, geometry, *device); });
        if (job.listing[dut])
            WriteOutput(job.listing[dut], unwritten, [&](OutputFile& file) { file.Write(device->Listing()); });
    }
    if (job.report) {
        // The report's own failure is on standard error alone.
        const std::string text = JsonReport(report, unwritten);
        WriteOutput(job.report, unwritten, [&](OutputFile& file) { file.Write(text); });
    }
    return unwritten.empty();
}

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
            programmer.ReadInto(&read.emplace(job.readTo->Folder()));

        onTrouble = kFatalError;
        Console console(programmer, options.verbose);
        sim::JobReport report = programmer.RunJob();
        const bool imageChanged = job.image && job.image->Changed();
        console.WarnOfParameters(report, job.parameters, options.job);
        if (imageChanged)
            ReportImageChange(report, job.image->Name());
        console.WarnOfUnplacedBlocks(report);
        console.Summarize(report);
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
