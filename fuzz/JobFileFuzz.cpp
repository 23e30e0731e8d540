// Any bytes as a job file: the reader reads them or refuses them, and never crashes, aborts or leaves a file behind.

#include "sim/qlsim/JobFile.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

using namespace qlsim;

namespace {

Path folder;

/// Names in the job lead into the fuzz target's own folder: a '/' and the escapes that give one are made harmless,
/// so that no file is read or made elsewhere.
std::string Confined(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    for (char& c : text)
        if (c == '/')
            c = '_';
    for (const std::string_view escape : {"\\u002", "\\U0000002"})
        for (std::size_t at = text.find(escape); at != text.npos; at = text.find(escape, at + 1))
            if (at + escape.size() < text.size())
                text[at + escape.size()] = '0';
    return text;
}

void Write(const Path& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = std::getenv("TMPDIR");
    std::string name = std::string(base && *base ? base : P_tmpdir) + "/job-fuzz.XXXXXX";
    if (!mkdtemp(name.data())) {
        std::perror("mkdtemp");
        std::abort();
    }
    folder = name;
    std::atexit([] { std::filesystem::remove_all(folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Path job = folder / "job.toml";
    Write(job, Confined(data, size));
    try {
        const JobFile read = ReadJobFile(job, folder / "report.json");
    } catch (const Refusal&) {
    } catch (const std::runtime_error&) {
        // The job file's own FileError or std::system_error: qlsim refuses those too.
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path() != job) {
            std::fprintf(stderr, "the reader left %s\n", entry.path().c_str());
            std::abort();
        }
    return 0;
}
