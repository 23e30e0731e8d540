#pragma once

#include "platform/Types.h"

#include <string>
#include <vector>

namespace sim {

/// Counts what real hardware would not have put up with, and keeps the first few descriptions.
class Violations {
public:
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
    u32 Count() const { return m_count; }
    const std::vector<std::string>& Descriptions() const { return m_descriptions; }
    void Clear() { *this = {}; }

private:
    u32 m_count = 0;
    std::vector<std::string> m_descriptions;
};

} // namespace sim
