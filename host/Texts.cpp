// Formatted texts, the event log and debug output.

#include "host/LM_Phapi.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace {

constexpr std::size_t kMaxTextLength = 999;
constexpr std::size_t kEventLogWidth = 85;
constexpr const char* kLineEnds = "\r\n";

/// Takes the next line off `rest`. A carriage return ends a line only where no line feed follows at all.
std::string_view TakeLine(std::string_view& rest)
{
    std::size_t end = rest.find('\n');
    if (end == rest.npos)
        end = rest.find('\r');
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(rest.find_first_not_of(kLineEnds, line.size()), rest.size()));
    return line.substr(0, line.find_last_not_of(kLineEnds) + 1);
}

} // namespace

std::string FormatList(const char* format, va_list arguments)
{
    // Static, because the module's own process has little stack.
    static char text[kMaxTextLength + 1];
    return std::vsnprintf(text, sizeof text, format, arguments) < 0 ? "" : text;
}

std::string Format(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    std::string text = FormatList(format, arguments);
    va_end(arguments);
    return text;
}

void Post2EvtLog(const char* text)
{
    FlashProgAPI* host = InitializedBridge().m_flashapi_p;
    if (!host) {
        dbgprintf("%s", text);
        return;
    }
    for (std::string_view rest = text; !rest.empty();) {
        const std::string_view line = TakeLine(rest);
        for (std::size_t at = 0; at < line.size(); at += kEventLogWidth)
            host->EvtLogPost(std::string(line.substr(at, kEventLogWidth)).c_str());
    }
}

int kx_printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = FormatList(format, arguments);
    va_end(arguments);

    if (LM_Phapi::m_initialized && theLM_Phapi.m_debugToEventLog)
        Post2EvtLog(text.c_str());
    else
        dbgprintf("%s", text.c_str());
    return static_cast<int>(text.size());
}
