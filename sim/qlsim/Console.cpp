/*
 * Turns a running job's events, and afterwards its report, into text for the user. The constructor
 * hooks the console into the host's callbacks, and the destructor unhooks it. Progress is one
 * unfinished line that gets overwritten, so whatever prints next goes through MakeRoom first,
 * which wipes that line and brings the module's debug text up to date. Results go to standard
 * output through Say and Flush, which remember the first write error; hints and warnings go to
 * standard error after a Flush, so that the two streams stay in order.
 */
#include "sim/qlsim/Console.h"

#include "sim/qlsim/JsonReport.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ranges>
#include <string_view>
#include <unistd.h>

namespace qlsim {
namespace {

constexpr u32 kStepsPerUpdate = 32;
// Back to the first column, then the terminal sequence that erases to the end of the line.
constexpr const char* kWipeLine = "\r\033[K";
constexpr std::string_view kMarkInImage = "Datafile has invalid bad block mark";
/// The beginnings of the module's texts for a page that the stream cannot carry: one that the scheme builds for each
/// socket, one that it takes from elsewhere than the image, or one that it programs only in part.
constexpr std::string_view kStreamRefusals[] = {"SS not compatible with this BBM", "buf_p != data_pp[0]",
                                                "SS des not support  partial page yet"};

/// What a fatal error's code means, as docs/job-file.md's table of fatal errors has it.
const char* MeaningOf(u32 code)
{
    switch (code) {
    case 31:
        return "the module's private heap is exhausted";
    case 32:
        return "a failed assertion or a failed self-check of the controller";
    case 33:
        return "the operation is not supported";
    case 37:
        return "the controller board was not recognised";
    case 39:
        return "an argument is out of range";
    case 40:
        return "a block or a page out of range: the scheme translated a block beyond the device, or asked for a page "
               "beyond the image or its window";
    case 41:
        return "the image is larger than the area that the scheme may use";
    case 545:
        return "the host's work space is too small";
    case 552:
        return "a configuration that the module or the controller cannot serve, or an internal error";
    case 553:
        return "a setting that is missing or wrong, or a failure at run time";
    case 689:
        return "the host refused to position the image's stream";
    default:
        return "a code that the module does not raise";
    }
}

/// Why the first write to standard output that failed did, 0 while none has: the stream drops the bytes that it could
/// not write, and with them the reason, so that a later flush has none to tell.
int writeError = 0;

void NoteWriteError()
{
    // The stream's error flag stays set once raised, while errno may since belong to another call,
    // so only the first failure is taken. This has to run directly after the write for the same
    // reason.
    if (writeError == 0 && std::ferror(stdout))
        writeError = errno;
}

/// Writes to standard output.
[[gnu::format(printf, 1, 2)]] void Say(const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    NoteWriteError();
}

void Flush()
{
    // Output may sit in the buffer until now, so a full disk, for example, can first show up here
    // rather than in Say.
    std::fflush(stdout);
    NoteWriteError();
}

/// A name with its control characters, quotes and backslashes escaped, as in a C string.
std::string Escaped(std::string_view name)
{
    std::string escaped;
    for (const char c : name) {
        switch (c) {
        case '\t':
            escaped += "\\t";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        default:
            // The cast matters where char is signed: a byte from 0x80 up would be negative there
            // and pass for a control character. With it, UTF-8 names come through unchanged, and
            // 0x1B becomes \x1B. The buffer holds just these four characters and the terminating
            // zero.
            if (static_cast<u8>(c) < 0x20 || c == 0x7F) {
                char code[5];
                std::snprintf(code, sizeof code, "\\x%02X", static_cast<u8>(c));
                escaped += code;
            } else {
                escaped += c;
            }
        }
    }
    return escaped;
}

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

/// The report as `dut`'s socket sees it. `wordInBlankCheck`: the controller has no page engine, so that the blank check
/// adds the word within the page, at which it found a programmed bit, to the address.
void PrintFailure(const sim::Failure& failure, int dut, bool wordInBlankCheck)
{
    const u32 operation = failure.operation;
    // The module also uses the read's code for a device that the scheme rejects, or whose bad blocks have changed.
    Say("failed in %s at ", operation == OP_READ ? "a bad-block check or a read" : OperationName(operation));
    // Which block the module puts into the address depends on the operation; the others report no block at all.
    switch (operation) {
    case OP_ERASE:
        Say("device block %u (address 0x%X)", failure.Block(), failure.address);
        break;
    case OP_BLANK_CHECK:
        if (wordInBlankCheck) {
            Say("image block %u, page plus word %u (address 0x%X)", failure.Block(), failure.Page(), failure.address);
            break;
        }
        [[fallthrough]];
    case OP_PROGRAM:
    case OP_VERIFY:
        Say("image block %u, page %u (address 0x%X)", failure.Block(), failure.Page(), failure.address);
        break;
    default:
        Say("address 0x%X", failure.address);
    }

    std::string_view reason = failure.reasons[dut];
    // Cuts trailing blanks and line ends: "bad\r\n" has its last other character at 2, so 3
    // characters stay. If there is nothing but blanks, the search gives npos, and npos + 1 wraps
    // to 0, which leaves an empty reason.
    reason = reason.substr(0, reason.find_last_not_of(" \r\n") + 1);
    if (!reason.empty())
        Say(": \"%.*s\"\n", static_cast<int>(reason.size()), reason.data());
    else
        Say("%s\n", operation == OP_READ ? "; see the event log" : "");
}

void PrintVerdict(int dut, const sim::SocketReport& socket, bool wordInBlankCheck, bool imageChanged)
{
    // The order of the cases counts: a failure recorded for the socket is more telling than a
    // changed image, which is named only if there is no such failure.
    Say("Socket %d: ", SocketOf(dut));
    if (socket.passed)
        Say("passed\n");
    else if (socket.failure)
        PrintFailure(*socket.failure, dut, wordInBlankCheck);
    else if (imageChanged)
        Say("failed, the image changed while the job ran\n");
    else
        Say("failed, the job was not completed\n");
}

} // namespace

Console::Console(sim::Programmer& programmer, bool verbose) : m_programmer(programmer), m_verbose(verbose)
{
    programmer.TheHost().onEvent = [this](const std::string& line) {
        // The event may arrive while a progress line stands on the screen; without this it would
        // be printed onto the end of it.
        MakeRoom();
        Say("%s\n", line.c_str());
    };
    // Progress depends on wiping the line, which would only litter a file or a pipe with control
    // sequences.
    if (isatty(STDOUT_FILENO))
        programmer.TheHost().onSystemCheck = [this] { ShowProgress(); };
}

int Console::WriteError()
{
    // Holds 0 until a write has failed. Bytes still in the buffer have not been tried, so the
    // answer covers all output only after a Flush.
    return writeError;
}

Console::~Console()
{
    // Both callbacks captured this console, and the programmer may go on running after it is gone.
    m_programmer.TheHost().onEvent = nullptr;
    m_programmer.TheHost().onSystemCheck = nullptr;
}

void Console::ShowProgress()
{
    const u32 operation = *m_programmer.TheHost().CurrentOpGet();
    // Counts the calls since the operation last changed. A change restarts at 0, which is shown at
    // once, and then the line is renewed at 32, 64 and so on.
    m_steps = operation == m_operation ? m_steps + 1 : 0;
    m_operation = operation;
    if (m_steps % kStepsPerUpdate != 0)
        return;
    MakeRoom();
    Say("%s: %u blocks", OperationName(operation), m_steps);
    // The line has no newline, so a terminal's line buffering would hold it back.
    Flush();
    // Set only after printing, since MakeRoom has just cleared it.
    m_progressShown = true;
}

void Console::MakeRoom()
{
    if (m_progressShown)
        Say("%s", kWipeLine);
    m_progressShown = false;

    const std::string& debugText = m_programmer.TheKernel().debugText;
    // Prints only what was added since the last call: with 100 characters shown and 140 there now,
    // it starts at 100. The comparison also guards the index if the text has been emptied in the
    // meantime. A newline is added where the text lacks one, so that the next output starts on a
    // line of its own.
    if (m_verbose && m_debugShown < debugText.size())
        Say("%s%s", &debugText[m_debugShown], debugText.ends_with('\n') ? "" : "\n");
    // Moves on even when not verbose, and falls back with a text that has become shorter.
    m_debugShown = debugText.size();
}

void Console::Summarize(const sim::JobReport& report)
{
    MakeRoom();
    for (const std::string& violation : report.violations)
        Say("Violation: %s\n", violation.c_str());
    for (const std::string& leak : report.leaks)
        Say("Leak: %s\n", leak.c_str());
    for (const sim::OperationReport& done : report.operations)
        if (done.result != 0)
            Say("Operation \"%s\" ended with result %d\n", sim::NameOf(done.operation), done.result);
    if (const auto& error = report.error) {
        // The text is a view without a sure terminating zero, hence the explicit length in the
        // format below.
        const std::string_view text = TextOf(*error);
        Say("Fatal error %u at %s line %u%s%.*s\n", error->code, error->file.c_str(), error->line,
            text.empty() ? "" : ": ", static_cast<int>(text.size()), text.data());
        // The three hints dereference the report's error or explain it, so they are called only in
        // this branch and after the error's own line.
        HintAtSpareAreas(report);
        ExplainBareError(report);
        HintAtStreaming(report);
    }

    const bool wordInBlankCheck = m_programmer.Description().controller.version == sim::kStandard.version;
    // A DUT without a socket report gets no verdict.
    for (int dut : kDuts | std::views::reverse)
        if (report.sockets[dut])
            PrintVerdict(dut, *report.sockets[dut], wordInBlankCheck, report.imageChanged);
    Flush();
}

void Console::HintAtSpareAreas(const sim::JobReport& report)
{
    // The module posts this line before the fatal error of its check of the image's marks.
    const auto isMarkError = [](const std::string& line) { return line.starts_with(kMarkInImage); };
    if (!m_programmer.Description().spareInImage || std::ranges::none_of(report.eventLog, isMarkError))
        return;
    // Without this the hint could appear ahead of the error line that it explains, as standard
    // output is buffered on its own.
    Flush();
    std::fputs(
        "qlsim: hint: the image is taken for whole pages (\"spare_in_image\" is true unless it is given), and one "
        "of its spare areas holds a bad-block mark; an image of main areas only wants "
        "\"spare_in_image = false\"\n",
        stderr);
}

void Console::ExplainBareError(const sim::JobReport& report)
{
    // An error that brought a text has already been explained by it in Summarize.
    if (!TextOf(*report.error).empty())
        return;
    Flush();
    std::fprintf(stderr, "qlsim: fatal error %u has no text: %s\n", report.error->code, MeaningOf(report.error->code));
}

void Console::HintAtStreaming(const sim::JobReport& report)
{
    const std::string_view text = TextOf(*report.error);
    const auto isRefusal = [&](std::string_view refusal) { return text.starts_with(refusal); };
    // Both must hold: the streaming controller is in use, and the error's text begins with one of
    // the known refusals. The same text under another controller gets no advice about streaming.
    if (m_programmer.Description().controller.version != sim::kStreaming.version ||
        std::ranges::none_of(kStreamRefusals, isRefusal))
        return;
    Flush();
    std::fputs(
        "qlsim: hint: the streaming controller cannot carry the pages that this scheme builds or changes itself; set "
        "\"Disable Swift-Stream\" = 1 in [parameters], or use controller = \"accelerated\"\n",
        stderr);
}

void Console::WarnOfParameters(const sim::JobReport& report, const std::vector<ParameterPlace>& places,
                               const Path& jobPath)
{
    MakeRoom();
    Flush();
    const auto& given = m_programmer.Description().parameters;
    // Stays empty when the job ended without a fatal error, so that no named parameter matches it
    // below.
    const std::string lastRead = report.error ? report.error->lastParameter : "";
    // Goes by the places in the job file, since each message needs a line number. The checks are
    // independent of each other, so one parameter can get several messages.
    for (const auto& [name, line] : places) {
        const auto say = [&](const char* front, const char* what) {
            std::fprintf(stderr, "qlsim: %s%s:%u: parameter \"%s\" %s\n", front, jobPath.c_str(), line,
                         Escaped(name).c_str(), what);
        };
        if (std::ranges::count(report.unreadParameters, name) > 0)
            say("warning: ", "was never read");
        if (std::ranges::count(report.unreachedParameters, name) > 0)
            say("warning: ", "was not read: the job ended before the module asked for it");
        if (std::ranges::count(report.mistypedParameters, name) > 0) {
            // The report says only that the types differed, so the type given tells which other
            // one the module asked for.
            const bool givenAsNumber = std::holds_alternative<u32>(given.at(name));
            say("warning: ", givenAsNumber ? "was read as a text" : "was read as a number");
        }
        // No "warning: " in front: this only points to where the module had got to.
        if (name == lastRead)
            say("", "was the last that the module read before the fatal error");
    }
}

void Console::WarnOfUnplacedBlocks(const sim::JobReport& report)
{
    const std::vector<u32>& blocks = report.unplacedImageBlocks;
    if (blocks.empty())
        return;
    MakeRoom();
    Flush();
    std::string ranges;
    // Joins neighbours into ranges, which takes block numbers in ascending order. A run of three
    // or more is written with "to", a pair as two numbers: 3, 4, 5, 9, 10, 12 becomes "3 to 5, 9,
    // 10, 12".
    for (std::size_t first = 0, end; first < blocks.size(); first = end) {
        for (end = first + 1; end < blocks.size() && blocks[end] == blocks[end - 1] + 1;)
            ++end;
        ranges.append(ranges.empty() ? "" : ", ").append(std::to_string(blocks[first]));
        if (end - first > 1)
            ranges.append(end - first > 2 ? " to " : ", ").append(std::to_string(blocks[end - 1]));
    }
    // Goes by the number of blocks, not of ranges, so that "3 to 5" still gets the plural.
    const bool one = blocks.size() == 1;
    std::fprintf(stderr, "qlsim: warning: image block%s %s hold%s data that no device got\n", one ? "" : "s",
                 ranges.c_str(), one ? "s" : "");
}

} // namespace qlsim
