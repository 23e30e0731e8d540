// What every scheme has to stand, whatever it writes.

#include "tests/trial/Trial.h"
#include "tests/support/SchemeIndex.h"

#include "bbm/BadBlockMgr.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <span>

namespace {

std::set<u32>& EnteredIds()
{
    static std::set<u32> ids;
    return ids;
}

/// The same numbers on every machine: the engine is standard, the library's distributions are not.
std::vector<u32> RandomBlocks(u32 seed, sim::BlockRange area, u32 count)
{
    std::mt19937 random(seed);
    std::set<u32> blocks;
    while (blocks.size() < std::min(count, area.count))
        blocks.insert(area.first + random() % area.count);
    return {blocks.begin(), blocks.end()};
}

Job FlawlessJob(const TrialRow& row)
{
    Job job(row.id);
    job.Geometry(kSmallDevice);
    if (row.setUp)
        row.setUp(job);
    return job;
}

/// The bad blocks of one of the sets that the trial plants.
std::vector<u32> Planted(const TrialRow& row, u32 set, int dut)
{
    return RandomBlocks(row.id << 8 | set << 2 | dut, row.badArea, row.badBlocks);
}

void PlantBadBlocks(Job& job, const TrialRow& row, u32 set)
{
    for (int dut : kDuts)
        job.BadBlocks(dut, Planted(row, set, dut));
}

Job FlawedJob(const TrialRow& row, u32 set = 0)
{
    Job job = FlawlessJob(row);
    PlantBadBlocks(job, row, set);
    return job;
}

PerDut<std::string> Listings(Job& job)
{
    return {job.Listing(Dut1), job.Listing(Dut2), job.Listing(Dut3), job.Listing(Dut4)};
}

/// The image's pages, counted from its start, whose main area the device holds and no other page of the image has.
std::set<u32> ImagePagesIn(Job& job, int dut)
{
    const sim::Geometry& geometry = job.Geometry();
    const std::size_t mainBytes = job.Main(dut, 0, 0).size(), pageBytes = job.Page(dut, 0, 0).size();
    const std::vector<u8>& image = job.Image();
    const auto hash = [&](const u8* page) {
        return std::hash<std::string_view>()({reinterpret_cast<const char*>(page), mainBytes});
    };
    std::multimap<std::size_t, u32> owners;
    for (u32 page = 0; (page + 1) * pageBytes <= image.size(); ++page)
        owners.emplace(hash(&image[page * pageBytes]), page);

    std::set<u32> found;
    for (u32 block : job.ProgrammedBlocks(dut)) {
        for (u32 page = 0; page < geometry.pagesPerBlock; ++page) {
            const std::size_t key = hash(job.Main(dut, block, page).data());
            if (!job.IsErased(dut, block, page) && owners.count(key) == 1)
                found.insert(owners.find(key)->second);
        }
    }
    return found;
}

/// The image's blocks of which the device holds a main area that no other page of the image has.
std::set<u32> ImageBlocksIn(Job& job, int dut)
{
    std::set<u32> blocks;
    for (u32 page : ImagePagesIn(job, dut))
        blocks.insert(page / job.Geometry().pagesPerBlock);
    return blocks;
}

void ExpectNoBlockLost(const TrialRow& row, Job& job, const std::set<u32>& wanted)
{
    for (int dut : kDuts) {
        if (job.Passed(dut) && !row.dropsBlocks) {
            EXPECT_THAT(ImageBlocksIn(job, dut), testing::IsSupersetOf(wanted)) << "DUT index " << dut;
        }
    }
}

void PlacesEveryBlock(const TrialRow& row)
{
    Job flawless = FlawlessJob(row);
    ASSERT_TRUE(flawless.ProgramAndVerify());
    ASSERT_FALSE(flawless.ProgrammedBlocks(Dut1).empty());
    const std::set<u32> wanted = ImageBlocksIn(flawless, Dut1);

    Job flawed = FlawedJob(row);
    EXPECT_TRUE(flawed.ProgramAndVerify());
    ExpectNoBlockLost(row, flawed, wanted);

    // With bad blocks anywhere a socket may fail, but one that passes is whole.
    Job anywhere = FlawlessJob(row);
    for (int dut : kDuts)
        anywhere.BadBlocks(dut, RandomBlocks(row.id << 2 | dut, {1, anywhere.Geometry().blocks - 1}, 6));
    anywhere.ProgramAndVerify();
    ExpectNoBlockLost(row, anywhere, wanted);
}

void PassesTheWholeSequence(const TrialRow& row)
{
    using enum Operation;
    Job job = FlawedJob(row);
    EXPECT_TRUE(row.noBlankCheck ? job.Run({Id, Erase, Program, Verify})
                                 : job.Run({Id, Erase, Blank, Program, Verify}));

    // For comparing one build's bytes with another's.
    if (const char* folder = std::getenv("TRIAL_LISTINGS")) {
        std::ofstream file(Format("%s/%02X.txt", folder, row.id));
        for (const std::string& listing : Listings(job))
            file << listing << '\n';
    }
}

void WritesTheSameBytesOnEveryPath(const TrialRow& row)
{
    Job reference = FlawedJob(row);
    ASSERT_TRUE(reference.ProgramAndVerify());

    Job direct = FlawedJob(row);
    EXPECT_TRUE(direct.Controller(kStandard).ProgramAndVerify());
    EXPECT_TRUE(Listings(direct) == Listings(reference)) << "standard controller";

    if (!row.windowsDiffer) {
        Job windowed = FlawedJob(row);
        EXPECT_TRUE(windowed.WindowBlocks(1).ProgramAndVerify());
        EXPECT_TRUE(Listings(windowed) == Listings(reference)) << "one block a window";
    }

    // Streaming may refuse a scheme, but never pass with other bytes.
    Job streamed = FlawedJob(row);
    const bool streams = streamed.Controller(kStreaming).ProgramAndVerify();
    ASSERT_TRUE(SchemeIndex().contains(row.id));
    EXPECT_EQ(streams, SchemeIndex().at(row.id).streams) << "the index of schemes says otherwise of streaming";
    if (streams)
        EXPECT_TRUE(Listings(streamed) == Listings(reference)) << "streaming controller";
    else
        EXPECT_THAT(streamed.ErrorCode(), testing::AnyOf(40u, 552u, 553u));
}

void ForgetsTheDevicesBefore(const TrialRow& row)
{
    Job line = FlawedJob(row, 1);
    ASSERT_TRUE(line.KeepModule().ProgramAndVerify());
    PlantBadBlocks(line.NewDevices(), row, 0);
    ASSERT_TRUE(line.ProgramAndVerify());

    Job fresh = FlawedJob(row, 0);
    ASSERT_TRUE(fresh.ProgramAndVerify());
    EXPECT_TRUE(Listings(line) == Listings(fresh));
}

void ServesASocketAloneAlike(const TrialRow& row)
{
    if (row.socketsDepend)
        GTEST_SKIP() << row.socketsDepend;
    Job together = FlawedJob(row), alone = FlawedJob(row);
    ASSERT_TRUE(together.ProgramAndVerify());
    ASSERT_TRUE(alone.Sockets({Dut3}).ProgramAndVerify());
    EXPECT_TRUE(alone.Listing(Dut3) == together.Listing(Dut3));
}

/// A socket that the scheme rejects leaves the job of the others as it would be without it: no fatal error, and each of
/// them gets the same bytes. The rejected socket is reported once.
void ServesTheOthersBesideARejectedSocket(const TrialRow& row)
{
    // The first DUT, which every walk over the sockets meets before the others. No row's set-up fills a socket in a
    // way of its own.
    constexpr int kRejected = Dut1;
    const std::vector<int> others = {Dut2, Dut3, Dut4};
    // The whole image area, as on a line: only near its end does the rejected socket's translation leave the device.
    Job without = FlawlessJob(row);
    ASSERT_TRUE(without.SelectAll().Sockets(others).ProgramAndVerify());

    Job beside = FlawlessJob(row);
    beside.SelectAll();
    const u32 tooMany = beside.Geometry().maxBad + 1;
    beside.BadBlocks(kRejected, {0}).BadRun(kRejected, beside.Geometry().blocks - tooMany, tooMany);
    beside.ProgramAndVerify();
    if (!row.rejectsNothing) {
        // Judged by the scheme, at whatever address it names, and not failed by a later operation.
        EXPECT_EQ(beside.FailedOperation(kRejected), OP_READ) << testing::PrintToString(beside);
        const auto naming = [](const sim::Failure& failure) { return (failure.dutMask & DutBit(kRejected)) != 0; };
        EXPECT_EQ(std::ranges::count_if(beside.Report().failures, naming), 1) << "reports of the rejected socket";
    }
    if (row.rejectionIsFatal) {
        EXPECT_NE(beside.ErrorCode(), 0u) << row.rejectionIsFatal;
        return;
    }
    EXPECT_EQ(beside.ErrorCode(), 0u) << testing::PrintToString(beside);
    // A socket that the scheme serves after all may change what the others get, where the sockets depend.
    const bool mayDiffer = row.rejectsNothing && row.socketsDepend;
    for (int dut : others) {
        EXPECT_TRUE(beside.Passed(dut)) << "DUT index " << dut;
        EXPECT_TRUE(mayDiffer || beside.Listing(dut) == without.Listing(dut)) << "DUT index " << dut;
    }
}

/// The framework's report of a socket's bad blocks, as the event log shows it.
std::string BadBlockReport(int dut, const std::vector<u32>& blocks)
{
    std::string line = Format("Skt%d bad blocks= <%2zu>", SocketOf(dut), blocks.size());
    for (u32 block : blocks)
        line += Format(" %u,", block);
    return line;
}

/// Devices that went away after programming come back to be programmed again, and the scheme finds their bad blocks
/// through what it wrote: a table's scan reads nothing else, and a mark check needs the re-mark block.
void FindsItsBadBlocksAgain(const TrialRow& row)
{
    Job job = FlawedJob(row);
    ASSERT_TRUE(job.ProgramAndVerify());
    const PerDut<std::string> written = Listings(job);

    using enum Operation;
    ASSERT_TRUE(job.Parameter("bad block detection", 1).Run({Erase, Program, Verify}));
    EXPECT_TRUE(Listings(job) == written);
    for (int dut : kDuts)
        EXPECT_THAT(job.EventLog(), testing::Contains(BadBlockReport(dut, Planted(row, 0, dut))));
}

/// Many bad blocks: a run of neighbours as long as the scheme must serve, where it must (DUT 1); with the device's last
/// block (DUT 2); with a block in each area that the scheme keeps apart (DUT 3); with both, and the device's last block
/// but one (DUT 4). A scheme may reject the later ones.
std::vector<u32> Crowded(const TrialRow& row, const sim::Geometry& geometry, int dut)
{
    std::set<u32> blocks;
    const u32 run = std::min(row.badBlocks, row.badArea.count);
    for (u32 block = row.badArea.first; block < row.badArea.first + run; ++block)
        blocks.insert(block);
    if (dut == Dut2 || dut == Dut4)
        blocks.insert(geometry.blocks - 1);
    if (dut == Dut3 || dut == Dut4)
        for (const sim::BlockRange& area : row.apart)
            blocks.insert(area.first + area.count / 2);
    if (dut == Dut4)
        blocks.insert(geometry.blocks - 2);
    return {blocks.begin(), blocks.end()};
}

/// Reads back every socket that passed and compares, at its place in the image, every page that the scheme stored
/// unchanged.
void ExpectReadBack(const TrialRow& row, Job& job)
{
    const sim::Geometry& geometry = job.Geometry();
    const auto mainArea = [&](std::span<const u8> bytes, u32 page) {
        return bytes.subspan(std::size_t{page} * geometry.PageBytes(), geometry.MainBytes());
    };
    std::map<int, std::set<u32>> stored;
    for (int dut : kDuts)
        if (job.Passed(dut))
            stored[dut] = ImagePagesIn(job, dut);
    ASSERT_FALSE(stored.empty()) << "no socket passed";

    // The marks of a written device may no longer tell its bad blocks; its table does.
    if (row.rereadsItsTable)
        job.Parameter("bad block detection", 1);
    for (const auto& [dut, pages] : stored) {
        SCOPED_TRACE(Format("DUT index %d", dut));
        EXPECT_FALSE(pages.empty());
        ASSERT_TRUE(job.Read(dut));
        ASSERT_GE(job.ReadBack().size(), job.Image().size());
        std::vector<std::pair<u32, u32>> misread; // block and page
        for (u32 page : pages) {
            if (!std::ranges::equal(mainArea(job.Image(), page), mainArea(job.ReadBack(), page)))
                misread.emplace_back(page / geometry.pagesPerBlock, page % geometry.pagesPerBlock);
        }
        EXPECT_THAT(misread, testing::IsEmpty()) << "of " << pages.size() << " pages stored unchanged";
    }
}

/// A read of a written device gives back, at its place in the image, every page that the scheme stored unchanged: on
/// every socket, with the row's bad blocks and with many.
void ReadsBackWhatItStored(const TrialRow& row)
{
    if (row.readsOtherwise)
        GTEST_SKIP() << row.readsOtherwise;
    {
        SCOPED_TRACE("the row's own bad blocks");
        Job job = FlawedJob(row);
        ASSERT_TRUE(job.ProgramAndVerify());
        ExpectReadBack(row, job);
    }
    {
        SCOPED_TRACE("many bad blocks");
        Job job = FlawlessJob(row);
        for (int dut : kDuts)
            job.BadBlocks(dut, Crowded(row, job.Geometry(), dut));
        job.ProgramAndVerify();
        ExpectReadBack(row, job);
    }
}

/// Any result and any fatal error will do: what fails here is a crash, a sanitizer report, a hang or a leak.
void Survive(Job& job)
{
    job.Tolerant().Sockets({Dut2}).ProgramAndVerify();
    EXPECT_THAT(job.Report().leaks, testing::IsEmpty());
}

void SurvivesWildSettings(const TrialRow& row)
{
    Job model = FlawlessJob(row);
    std::set<std::string> names(row.optional.begin(), row.optional.end());
    names.insert({"BB: max allowed", "bad block detection"});
    // Of a numbered family of parameters, the unused members are all alike: the first few stand for them.
    std::map<std::string, int> familySize;
    for (const auto& [name, value] : model.Description().parameters) {
        std::string family = name;
        std::erase_if(family, [](char letter) { return letter >= '0' && letter <= '9'; });
        const u32* number = std::get_if<u32>(&value);
        if (number && ((*number != 0 && *number != 0xFFFFFFFF) || ++familySize[family] <= 2))
            names.insert(name);
    }
    names.erase(BadBlockMgr::m_spec_func_BB_type);

    for (const std::string& name : names) {
        for (u32 value : {0u, model.Geometry().blocks, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
            SCOPED_TRACE(name + " = " + std::to_string(value));
            Job job = FlawedJob(row);
            Survive(job.Parameter(name, value));
        }
    }
}

void SurvivesAJunkImage(const TrialRow& row)
{
    Job job = FlawedJob(row);
    std::mt19937 random(row.id);
    for (u8& byte : job.Image())
        byte = static_cast<u8>(random());
    Survive(job.Parameter("Check BB Marker In DataFile", 0));
}

class TrialCase : public testing::Test {
public:
    explicit TrialCase(std::function<void()> body) : m_body(std::move(body)) {}
    void TestBody() override { m_body(); }

private:
    std::function<void()> m_body;
};

TEST(Trial, HasARowForEveryRegisteredScheme)
{
    for (BadBlockMgr::Query query : BadBlockMgr::RegisteredSchemes()) {
        void* id = nullptr;
        ASSERT_TRUE(query(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id));
        EXPECT_TRUE(EnteredIds().contains(static_cast<u32>(reinterpret_cast<std::uintptr_t>(id)))) << id;
    }
}

} // namespace

TrialRows::TrialRows(std::initializer_list<TrialRow> rows)
{
    struct Check {
        const char* name;
        void (*run)(const TrialRow&);
        /// The rows that take part, when not all do.
        bool TrialRow::*takesPart = nullptr;
    };
    const Check checks[] = {
        {"PlacesEveryBlock", PlacesEveryBlock},
        {"PassesTheWholeSequence", PassesTheWholeSequence},
        {"WritesTheSameBytesOnEveryPath", WritesTheSameBytesOnEveryPath},
        {"ForgetsTheDevicesBefore", ForgetsTheDevicesBefore},
        {"ServesASocketAloneAlike", ServesASocketAloneAlike},
        {"ServesTheOthersBesideARejectedSocket", ServesTheOthersBesideARejectedSocket},
        {"FindsItsBadBlocksAgain", FindsItsBadBlocksAgain, &TrialRow::rereadsItsTable},
        {"ReadsBackWhatItStored", ReadsBackWhatItStored},
        {"SurvivesWildSettings", SurvivesWildSettings},
        {"SurvivesAJunkImage", SurvivesAJunkImage},
    };
    for (const TrialRow& row : rows) {
        EnteredIds().insert(row.id);
        for (const Check& check : checks) {
            if (check.takesPart && !(row.*check.takesPart))
                continue;
            const auto make = [row, run = check.run] { return new TrialCase([=] { run(row); }); };
            testing::RegisterTest(Format("Trial%02X", row.id).c_str(), check.name, nullptr, nullptr, __FILE__, __LINE__,
                                  make);
        }
    }
}
