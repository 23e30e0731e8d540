/*
 * Turns the outcome of a job into JSON text by building a toml++ table and printing it with the
 * library's JSON formatter. Small helpers convert lists and sockets to nodes, and JsonReport joins
 * them into one document. Nothing is written to disk here; the caller gets a string.
 */
#include "sim/qlsim/JsonReport.h"

#include <toml++/toml.h>

#include <ranges>
#include <sstream>

namespace qlsim {
namespace {

toml::array Texts(const std::vector<std::string>& texts)
{
    toml::array array;
    for (const std::string& text : texts)
        array.push_back(text);
    return array;
}

toml::array Numbers(const std::vector<u32>& numbers)
{
    toml::array array;
    for (u32 number : numbers)
        array.push_back(number);
    return array;
}

toml::table SocketEntry(int dut, const sim::SocketReport& socket)
{
    toml::table entry{{"number", SocketOf(dut)}, {"passed", socket.passed}, {"violations", socket.violations}};
    if (socket.failure) {
        entry.insert("operation", socket.failure->operation);
        entry.insert("address", socket.failure->address);
        // An empty reason is left out, so a failed socket may carry an operation and address
        // alone.
        if (const std::string& reason = socket.failure->reasons[dut]; !reason.empty())
            entry.insert("reason", reason);
    }
    return entry;
}

} // namespace

// The view points into `error.text`, so the error must outlive it. "bad\r\n" loses '\n', then
// '\r', and gives "bad"; a text of line breaks alone ends up empty.
std::string_view TextOf(const sim::HostError& error)
{
    std::string_view text = error.text;
    while (text.ends_with('\n') || text.ends_with('\r'))
        text.remove_suffix(1);
    return text;
}

std::string JsonReport(const sim::JobReport& report, const std::vector<UnwrittenOutput>& unwritten)
{
    toml::array operations, sockets, outputs;
    for (const sim::OperationReport& done : report.operations)
        operations.push_back(toml::table{{"name", sim::NameOf(done.operation)}, {"result", done.result}});
    // Socket numbers fall as the dut index rises, hence the reverse walk. Sockets without a report
    // are skipped, so readers must go by "number", not by array position.
    for (int dut : kDuts | std::views::reverse)
        if (report.sockets[dut])
            sockets.push_back(SocketEntry(dut, *report.sockets[dut]));
    for (const UnwrittenOutput& output : unwritten)
        outputs.push_back(toml::table{{"file", output.file}, {"error", output.error}});

    // The arrays are copied in here, so they must be complete by now. Empty lists still appear, as
    // empty arrays.
    toml::table document{{"operations", operations},
                         {"sockets", sockets},
                         {"unread_parameters", Texts(report.unreadParameters)},
                         {"mistyped_parameters", Texts(report.mistypedParameters)},
                         {"unreached_parameters", Texts(report.unreachedParameters)},
                         {"unplaced_image_blocks", Numbers(report.unplacedImageBlocks)},
                         {"deselected_for_program", Numbers(report.deselectedForProgram)},
                         {"deselected_for_erase", Numbers(report.deselectedForErase)},
                         {"unwritten_outputs", outputs},
                         {"image_changed", report.imageChanged},
                         {"event_log", Texts(report.eventLog)}};
    // The key exists only when the job ended in an error.
    if (report.error)
        document.insert("error", toml::table{{"code", report.error->code}, {"text", TextOf(*report.error)}});

    std::ostringstream text;
    text << toml::json_formatter(document) << '\n';
    return text.str();
}

} // namespace qlsim
