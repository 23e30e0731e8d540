/*
 * Formats each complaint into a fixed buffer, which cuts long ones short.
 */
#include "sim/Violations.h"

#include <cstdarg>
#include <cstdio>

namespace sim {

void Violations::Add(const char* format, ...)
{
    constexpr u32 kMostDescriptions = 8;
    // From the ninth call on, only the count grows.
    if (++m_count > kMostDescriptions)
        return;
    char text[200];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    m_descriptions.emplace_back(text);
}

} // namespace sim
