#pragma once

#include "sim/JobDescription.h"
#include "sim/qlsim/Files.h"
#include "sim/qlsim/ImageFile.h"
#include "sim/qlsim/Outputs.h"

namespace qlsim {

/// Where the job file sets a parameter.
struct ParameterPlace {
    std::string name;
    u32 line;
};

/// A job, and the files that it leaves behind. An output that is not wanted is empty.
struct JobFile {
    sim::JobDescription description;
    std::unique_ptr<ImageFile> image; ///< whose bytes are the description's image; none without one
    Output readTo;
    PerDut<Output> flash;     ///< also read before the job, where the file exists
    PerDut<Descriptor> dumps; ///< the files of `flash` that exist, open to be read
    PerDut<Output> listing;
    Output report;
    std::vector<ParameterPlace> parameters; ///< in the job file's order
};

/// Reads a job file, as docs/job-file.md describes it, and its image, and makes the temporary files of its outputs and
/// of `report`. No output is an input or another output, and no file of the job is standard output or error. Changes
/// no file, and leaves none behind if it throws: a Refusal, or the std::system_error or FileError of the job file
/// itself.
JobFile ReadJobFile(const Path& path, const Path& report);

} // namespace qlsim
