#pragma once

#include "sim/JobReport.h"

namespace qlsim {

/// An output that could not be written: as the job names it, and why.
struct UnwrittenOutput {
    std::string file;
    std::string error;
};

/// The error's text without the line break that ends many of the module's texts.
std::string_view TextOf(const sim::HostError& error);

/// The text of the report file; its sockets in ascending number, as the console shows them.
std::string JsonReport(const sim::JobReport& report, const std::vector<UnwrittenOutput>& unwritten);

} // namespace qlsim
