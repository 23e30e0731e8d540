#include "sim/qlsim/Console.h"

#include <cstdio>
#include <ranges>
#include <unistd.h>

namespace qlsim {
namespace {

constexpr u32 kStepsPerUpdate = 32;
constexpr const char* kWipeLine = "\r\033[K";

const char* OperationName(u32 operation)
{
    switch (operation) {
    case OP_ID_CHECK:
        return "ID check";
    case OP_BLANK_CHECK:
        return "blank check";
    case OP_ERASE:
        return "erase";
    case OP_PROGRAM:
        return "program";
    case OP_VERIFY:
    case FlashProgAPI::kVerifyAfterProgram:
    case FlashProgAPI::kVerifyAfterRead:
        return "verify";
    case OP_READ:
        return "read";
    case OP_BAD_BLOCK_DETECTION:
        return "bad-block detection";
    default:
        return "another operation";
    }
}

void PrintVerdict(int dut, const sim::SocketReport& socket)
{
    const auto& failure = socket.failure;
    std::printf("Socket %d: ", SocketOf(dut));
    if (socket.passed) {
        std::puts("passed");
    } else if (failure && failure->operation == OP_READ) {
        // The module also uses this code for a device that the scheme rejects, or whose bad blocks have changed.
        std::printf("failed in a bad-block check or a read at block %u, page %u; see the event log\n", failure->Block(),
                    failure->Page());
    } else if (failure) {
        std::printf("failed in %s at block %u, page %u\n", OperationName(failure->operation), failure->Block(),
                    failure->Page());
    } else {
        std::puts("failed, the job was not completed");
    }
}

} // namespace

Console::Console(sim::Programmer& programmer, bool verbose) : m_programmer(programmer), m_verbose(verbose)
{
    programmer.TheHost().onEvent = [this](const std::string& line) {
        MakeRoom();
        std::puts(line.c_str());
    };
    if (isatty(STDOUT_FILENO))
        programmer.TheHost().onSystemCheck = [this] { ShowProgress(); };
}

Console::~Console()
{
    m_programmer.TheHost().onEvent = nullptr;
    m_programmer.TheHost().onSystemCheck = nullptr;
}

void Console::ShowProgress()
{
    const u32 operation = *m_programmer.TheHost().CurrentOpGet();
    m_steps = operation == m_operation ? m_steps + 1 : 0;
    m_operation = operation;
    if (m_steps % kStepsPerUpdate != 0)
        return;
    MakeRoom();
    std::printf("%s: %u blocks", OperationName(operation), m_steps);
    std::fflush(stdout);
    m_progressShown = true;
}

void Console::MakeRoom()
{
    if (m_progressShown)
        std::fputs(kWipeLine, stdout);
    m_progressShown = false;

    const std::string& debugText = m_programmer.TheKernel().debugText;
    if (m_verbose && m_debugShown < debugText.size())
        std::printf("%s%s", &debugText[m_debugShown], debugText.ends_with('\n') ? "" : "\n");
    m_debugShown = debugText.size();
}

void Console::Summarize(const sim::JobReport& report)
{
    MakeRoom();
    for (const std::string& violation : report.violations)
        std::printf("Violation: %s\n", violation.c_str());
    for (const std::string& leak : report.leaks)
        std::printf("Leak: %s\n", leak.c_str());
    for (const sim::OperationReport& done : report.operations)
        if (done.result != 0)
            std::printf("Operation \"%s\" ended with result %d\n", sim::NameOf(done.operation), done.result);
    if (const auto& error = report.error)
        std::printf("Fatal error %u at %s line %u%s%s\n", error->code, error->file.c_str(), error->line,
                    error->text.empty() ? "" : ": ", error->text.c_str());

    for (int dut : kDuts | std::views::reverse)
        if (report.sockets[dut])
            PrintVerdict(dut, *report.sockets[dut]);
    std::fflush(stdout);
}

} // namespace qlsim
