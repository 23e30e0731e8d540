// qlsim: runs a job file through the module, on the stand-ins.

#include "sim/qlsim/Console.h"
#include "sim/qlsim/JobFile.h"
#include "sim/qlsim/JsonReport.h"
#include "sim/qlsim/ReadArea.h"

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>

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
        LoadDevices(job, programmer);
        std::optional<ReadIntoFile> read;
        if (job.readTo)
            programmer.ReadInto(&read.emplace(job.readTo->Folder()));

        onTrouble = kFatalError;
        Console console(programmer, options.verbose);
        sim::JobReport report = programmer.RunJob();
        console.WarnOfParameters(report, job.parameters, options.job);
        console.Summarize(report);
        const bool written = WriteOutputs(job, programmer, report, read ? &*read : nullptr);
        return report.error || !written ? kFatalError : report.Passed() ? kPassed : kFailed;
    } catch (const std::exception& trouble) {
        std::fprintf(stderr, "qlsim: %s\n", trouble.what());
        return onTrouble;
    } catch (...) {
        // Caught, so that the outputs' temporary files are removed on the way.
        std::fprintf(stderr, "qlsim: the job ended in an exception of an unknown kind\n");
        return kFatalError;
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app("Runs a programming job on simulated NAND devices.", "qlsim");
    app.add_option("job", options.job, "The job file")->type_name("JOB.toml")->required();
    app.add_option("--report", options.report, "Write the outcome to this file")->type_name("FILE.json");
    app.add_flag("--verbose", options.verbose, "Also print the debug channel");
    app.footer("Exit status: 0 every socket passed, 1 a socket or an operation failed, 2 job refused, 3 fatal error.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? kPassed : kRefused;
    }
    return Run(options);
}
