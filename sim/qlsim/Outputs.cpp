#include "sim/qlsim/Outputs.h"

#include "sim/qlsim/JobFile.h"

#include <algorithm>
#include <system_error>

namespace qlsim {
namespace {

std::string Quoted(std::string_view text)
{
    return std::string(1, '"').append(text).append(1, '"');
}

/// At the file's line; an option of the command line has none.
[[noreturn]] void Refuse(const NamedFile& file, const std::string& reason)
{
    if (file.place)
        throw Refusal(file.place->file + ":" + std::to_string(file.place->line) + ": " + reason);
    throw Refusal(reason);
}

std::pair<u32, u32> PositionOf(const NamedFile& file)
{
    return file.place ? std::pair(file.place->line, file.place->column) : std::pair(UINT32_MAX, UINT32_MAX);
}

/// Standard output or standard error, where a name of the job can lead to it as well: a file, through a redirection,
/// or a pipe or a socket, through /dev/stdout and the like. A terminal or /dev/null is no regular file, and an output
/// that names one is refused as such.
struct Stream {
    const char* name;
    std::optional<FileIdentity> identity;

    Stream(const char* streamName, int descriptor) : name(streamName)
    {
        struct stat status = {};
        if (fstat(descriptor, &status) == 0 && !S_ISCHR(status.st_mode) && !S_ISBLK(status.st_mode))
            identity.emplace(status);
    }
};

} // namespace

void RefuseSharedFiles(std::vector<NamedFile>& files, const Path& job)
{
    std::ranges::stable_sort(files, {}, PositionOf);
    const Stream streams[] = {{"standard output", STDOUT_FILENO}, {"standard error", STDERR_FILENO}};
    const FileIdentity jobFile(job);
    for (const Stream& stream : streams)
        if (stream.identity == jobFile)
            throw Refusal(job.string() + ": the job file cannot be " + stream.name);

    std::vector<FileIdentity> identities;
    for (const NamedFile& file : files) {
        if (file.output && !file.path.has_filename())
            Refuse(file, Quoted(file.key) + " names a folder, not a file: " + file.path.string());
        // To the standard tools "-" is standard output; a file of that name is "./-".
        if (file.output && !file.place && file.path == "-")
            Refuse(
                file,
                Quoted(file.key) +
                    " cannot be \"-\": it is written to a file, not to standard output (\"./-\" names a file \"-\")");
        const FileIdentity identity = file.opened ? *file.opened : FileIdentity(file.path);
        for (const Stream& stream : streams)
            if (stream.identity == identity)
                Refuse(file, Quoted(file.key) + " cannot be " + stream.name + ": " + file.path.string());
        if (file.output && identity == jobFile)
            Refuse(file, Quoted(file.key) + " is the job file itself: " + file.path.string());
        for (std::size_t earlier = 0; earlier < identities.size(); ++earlier) {
            const NamedFile& other = files[earlier];
            if (identities[earlier] != identity || (!file.output && !other.output))
                continue;
            const std::string line = file.place ? " on line " + std::to_string(other.place->line) : "";
            Refuse(file.place ? file : other,
                   Quoted(file.key) + " is the same file as " + Quoted(other.key) + line + ": " + file.path.string());
        }
        identities.push_back(identity);
    }
}

void MakeOutputs(const std::vector<NamedFile>& files)
{
    for (const NamedFile& file : files) {
        if (!file.output)
            continue;
        try {
            *file.output = std::make_unique<OutputFile>(file.path, file.label);
        } catch (const std::runtime_error& error) {
            Refuse(file, Quoted(file.key) + " cannot be used: " + error.what());
        }
    }
}

} // namespace qlsim
