#pragma once

#include "sim/JobReport.h"

namespace qlsim {

/// The text of the report file.
std::string JsonReport(const sim::JobReport& report);

} // namespace qlsim
