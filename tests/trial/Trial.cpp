// What every scheme has to stand, whatever it writes.

#include "tests/trial/Trial.h"

#include "bbm/BadBlockMgr.h"

#include <fstream>
#include <random>
#include <set>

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

void PlantBadBlocks(Job& job, const TrialRow& row, u32 set)
{
    for (int dut : kDuts)
        job.BadBlocks(dut, RandomBlocks(row.id << 8 | set << 2 | dut, row.badArea, row.badBlocks));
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

/// The image's blocks of which the device holds a main area that no other page of the image has.
std::set<u32> ImageBlocksIn(Job& job, int dut)
{
    const sim::Geometry& geometry = job.Geometry();
    const std::size_t mainBytes = job.Main(dut, 0, 0).size(), pageBytes = job.Page(dut, 0, 0).size();
    const std::vector<u8>& image = job.Image();
    const auto hash = [&](const u8* page) {
        return std::hash<std::string_view>()({reinterpret_cast<const char*>(page), mainBytes});
    };
    std::multimap<std::size_t, u32> owners;
    for (std::size_t page = 0; (page + 1) * pageBytes <= image.size(); ++page)
        owners.emplace(hash(&image[page * pageBytes]), page / geometry.pagesPerBlock);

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
    if (streamed.Controller(kStreaming).ProgramAndVerify())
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
    const std::pair<const char*, void (*)(const TrialRow&)> checks[] = {
        {"PlacesEveryBlock", PlacesEveryBlock},
        {"PassesTheWholeSequence", PassesTheWholeSequence},
        {"WritesTheSameBytesOnEveryPath", WritesTheSameBytesOnEveryPath},
        {"ForgetsTheDevicesBefore", ForgetsTheDevicesBefore},
        {"ServesASocketAloneAlike", ServesASocketAloneAlike},
        {"SurvivesWildSettings", SurvivesWildSettings},
        {"SurvivesAJunkImage", SurvivesAJunkImage},
    };
    for (const TrialRow& row : rows) {
        EnteredIds().insert(row.id);
        for (const auto& check : checks) {
            const auto make = [row, run = check.second] { return new TrialCase([=] { run(row); }); };
            testing::RegisterTest(Format("Trial%02X", row.id).c_str(), check.first, nullptr, nullptr, __FILE__,
                                  __LINE__, make);
        }
    }
}
