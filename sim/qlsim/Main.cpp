// qlsim: runs a job file through the module, on the stand-ins.

#include "sim/qlsim/Console.h"
#include "sim/qlsim/JobFile.h"
#include "sim/qlsim/JsonReport.h"
#include "sim/qlsim/ReadArea.h"

#include <CLI/App.hpp>
#include <CLI/Config.hpp>
#include <CLI/Formatter.hpp>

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

/// What the devices hold is not the image, or not all of it: no socket passed.
void ReportImageChange(sim::JobReport& report, const Path& image)
{
    std::fflush(stdout);
    std::fprintf(stderr, "qlsim: %s: the image changed while the job ran\n", image.c_str());
    report.imageChanged = true;
    for (auto& socket : report.sockets)
        if (socket)
            socket->passed = false;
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
        if (job.image)
            programmer.goOn = [&] { return !job.image->Changed(); };
        LoadDevices(job, programmer);
        std::optional<ReadIntoFile> read;
        if (job.readTo)
            programmer.ReadInto(&read.emplace(job.readTo->Name().parent_path()));

        onTrouble = kFatalError;
        Console console(programmer, options.verbose);
        sim::JobReport report = programmer.RunJob();
        const bool imageChanged = job.image && job.image->Changed();
        console.WarnOfParameters(report, job.parameters, options.job);
        if (imageChanged)
            ReportImageChange(report, job.image->Name());
        console.Summarize(report);
        WriteOutputs(job, programmer, report, read ? &*read : nullptr);
        return report.error || report.imageChanged ? kFatalError : report.Passed() ? kPassed : kFailed;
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
