#include "sim/qlsim/JsonReport.h"

#include <toml++/toml.h>

#include <sstream>

namespace qlsim {
namespace {

toml::table SocketEntry(int dut, const sim::SocketReport& socket)
{
    toml::table entry{{"number", SocketOf(dut)}, {"passed", socket.passed}, {"violations", socket.violations}};
    if (socket.failure) {
        entry.insert("operation", socket.failure->operation);
        entry.insert("address", socket.failure->address);
    }
    return entry;
}

} // namespace

std::string JsonReport(const sim::JobReport& report)
{
    toml::array operations, sockets, eventLog;
    for (const sim::OperationReport& done : report.operations)
        operations.push_back(toml::table{{"name", sim::NameOf(done.operation)}, {"result", done.result}});
    for (int dut : kDuts)
        if (report.sockets[dut])
            sockets.push_back(SocketEntry(dut, *report.sockets[dut]));
    for (const std::string& line : report.eventLog)
        eventLog.push_back(line);

    toml::table document{{"operations", operations}, {"sockets", sockets}, {"event_log", eventLog}};
    if (report.error)
        document.insert("error", toml::table{{"code", report.error->code}, {"text", report.error->text}});

    std::ostringstream text;
    text << toml::json_formatter(document) << '\n';
    return text.str();
}

} // namespace qlsim
