#include "sim/ImageData.h"
#include "sim/LazyMemory.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr std::size_t kMiB = 1 << 20;

std::size_t PageBytes()
{
    return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

/// What the kernel counts as this process's memory.
std::size_t ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, pages = 0;
    statm >> size >> pages;
    return pages * PageBytes();
}

/// Whether the kernel says that the page of `byte` is present. Under an emulator it may speak of other addresses.
bool SaysPresent(const u8* byte)
{
    const int file = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    u64 entry = 0;
    const auto offset = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(byte) / PageBytes() * sizeof entry);
    const bool read = file >= 0 && pread(file, &entry, sizeof entry, offset) == sizeof entry;
    if (file >= 0)
        close(file);
    return read && entry >> 63;
}

/// Whether the system says which pages are present and takes back a page of the fill that is given back. Under an
/// emulator it may do neither.
bool TakesBackPages()
{
    const auto memory = sim::LazyMemory(1, 0xFF);
    EXPECT_EQ(reinterpret_cast<volatile const u8*>(memory.get())[0], 0xFF);
    const bool present = SaysPresent(memory.get());
    madvise(memory.get(), PageBytes(), MADV_DONTNEED);
    return present && !SaysPresent(memory.get());
}

TEST(LazyMemory, GivesBackThePagesOfTheFillThatWereReadAndKeepsWhatWasWritten)
{
    constexpr std::size_t kBytes = 64 * kMiB;
    const std::vector<u8> start(100000, 0x11);
    const auto memory = sim::LazyMemory(kBytes, 0xFF, start);
    u8* const bytes = memory.get();
    // Other bytes than the fill in the first page behind the start, in a page of its own and in the last page; the
    // fill itself written into a page; every other page only read.
    const std::size_t written[] = {start.size(), 5 * kMiB + 7, kBytes - 1};
    for (std::size_t at : written)
        bytes[at] = 0x5A;
    bytes[9 * kMiB] = 0xFF;
    unsigned sum = 0;
    for (std::size_t at = 0; at < kBytes; at += PageBytes())
        sum += reinterpret_cast<volatile const u8*>(bytes)[at];
    EXPECT_GT(sum, 0u);

    const std::size_t before = ResidentBytes();
    sim::ReleaseFill(memory);
    if (TakesBackPages()) {
        EXPECT_LT(ResidentBytes() + (kBytes - kMiB), before);
    }

    std::vector<u8> expected(kBytes, 0xFF);
    std::fill_n(expected.begin(), start.size(), 0x11);
    for (std::size_t at : written)
        expected[at] = 0x5A;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), bytes));
}

TEST(ImageData, KeepsEveryByteOfWhatItLetsGo)
{
    std::vector<u8> bytes(3 * kMiB + 5);
    for (std::size_t at = 0; at < bytes.size(); ++at)
        bytes[at] = static_cast<u8>(at * 7 + at / 4096);

    // As a read in memory makes it.
    const sim::ImageData inMemory(sim::LazyMemory(bytes.size(), 0xFF, bytes), bytes.size());
    inMemory.LetGo(0, bytes.size());
    EXPECT_TRUE(std::ranges::equal(inMemory.Bytes(), bytes)) << "made in memory";

    FILE* file = std::tmpfile();
    ASSERT_TRUE(file);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    ASSERT_EQ(std::fflush(file), 0);
    const sim::ImageData mapped = sim::ImageData::Map(fileno(file));
    std::fclose(file);
    ASSERT_TRUE(std::ranges::equal(mapped.Bytes(), bytes));
    mapped.LetGo(kMiB + 3, kMiB);
    mapped.LetGo(3 * kMiB, kMiB);
    EXPECT_TRUE(std::ranges::equal(mapped.Bytes(), bytes)) << "mapped from a file";
}

} // namespace
