#pragma once

#include "sim/JobReport.h"

namespace qlsim {

/// An output that could not be written: as the job names it, and why.
struct UnwrittenOutput {
    std::string file;
    std::string error;
};

/// The text of the report file.
std::string JsonReport(const sim::JobReport& report, const std::vector<UnwrittenOutput>& unwritten);

} // namespace qlsim
