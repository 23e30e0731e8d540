// Writing the outputs once the job has run: apart from the rules that check them before, since only a run writes them.

#include "sim/qlsim/JobFile.h"
#include "sim/qlsim/JsonReport.h"
#include "sim/qlsim/Outputs.h"
#include "sim/qlsim/ReadArea.h"

#include <functional>
#include <system_error>

namespace qlsim {
namespace {

/// Writes an output and gives it its name. One that cannot be written is named on standard error and in
/// `unwritten`, and its temporary file goes at once.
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

bool ReadSucceeded(const sim::JobReport& report)
{
    bool succeeded = false;
    for (const sim::OperationReport& done : report.operations)
        if (done.operation == sim::Operation::Read)
            succeeded = done.result == 0;
    return succeeded;
}

} // namespace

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

} // namespace qlsim
