#pragma once

#include "sim/JobReport.h"
#include "sim/Programmer.h"
#include "sim/qlsim/Files.h"

#include <optional>

namespace qlsim {

struct JobFile;
class ReadIntoFile;

/// Why a job is not run: "FILE:LINE: reason".
struct Refusal : std::runtime_error {
    using runtime_error::runtime_error;
};

using Output = std::unique_ptr<OutputFile>;

/// A file that the job reads or writes, and the key that names it.
struct NamedFile {
    /// A line of the job file.
    struct Place {
        std::string file;
        u32 line;
        u32 column;
    };

    std::string key;
    std::optional<Place> place; ///< none for an option of the command line
    Path path;
    Output* output;                     ///< none for a file that is only read
    std::string label;                  ///< as the job names it
    std::optional<FileIdentity> opened; ///< of a file that the job has open already
};

/// Refuses, at the line of the key that names it, an output that is not a file of its own: one that names a folder, is
/// the job file, an input or another output (only a dump is read and written, by its socket), or is where standard
/// output or standard error goes; and an input where they go. Sorts `files` by their place in the job.
void RefuseSharedFiles(std::vector<NamedFile>& files, const Path& job);

/// Makes the temporary file of each output, and refuses the job at the first that cannot be made or replaced.
void MakeOutputs(const std::vector<NamedFile>& files);

/// Writes each output on its own and gives it its name: the copy of a read only after a read that succeeded, then the
/// dumps and the listings, the report last, which names those that could not be written. One that cannot be written is
/// named on standard error, and its temporary file goes at once, which leaves its room to the others. False when an
/// output, or the report, was not written.
bool WriteOutputs(JobFile& job, sim::Programmer& programmer, const sim::JobReport& report, const ReadIntoFile* read);

} // namespace qlsim
