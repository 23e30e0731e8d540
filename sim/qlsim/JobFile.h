#pragma once

#include "sim/JobDescription.h"
#include "sim/qlsim/Files.h"

namespace qlsim {

/// Why a job is not run: "FILE:LINE: reason".
struct Refusal : std::runtime_error {
    using runtime_error::runtime_error;
};

/// Where the job file sets a parameter.
struct ParameterPlace {
    std::string name;
    u32 line;
};

/// A job, and the files that it leaves behind. A path that is not wanted is empty.
struct JobFile {
    sim::JobDescription description;
    Path readTo;
    PerDut<Path> flash;
    PerDut<Path> listing;
    Path report;
    std::vector<ParameterPlace> parameters; ///< in the job file's order
};

/// Reads a job file, as docs/job-file.md describes it, and its image, and checks that its outputs and `report` can be
/// written. Changes no file. Throws Refusal, or FileError for the job file itself and the report.
JobFile ReadJobFile(const Path& path, const Path& report);

} // namespace qlsim
