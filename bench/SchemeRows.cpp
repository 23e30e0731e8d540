#include "bench/SchemeRows.h"

#include "bbm/BadBlockMgr.h"

#include <map>

namespace {

std::map<u32, TrialRow>& Rows()
{
    static std::map<u32, TrialRow> rows;
    return rows;
}

} // namespace

/// Here the rows are kept rather than entered into the trial.
TrialRows::TrialRows(std::initializer_list<TrialRow> rows)
{
    for (const TrialRow& row : rows)
        Rows().emplace(row.id, row);
}

std::vector<Scheme> RegisteredSchemes()
{
    std::vector<Scheme> schemes;
    for (BadBlockMgr::Query query : BadBlockMgr::RegisteredSchemes()) {
        void* id = nullptr;
        const char* name = nullptr;
        if (!query(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id) || !BadBlockMgr::BBSchemeGetName(query, &name))
            continue;
        const auto number = static_cast<u32>(reinterpret_cast<std::uintptr_t>(id));
        const auto row = Rows().find(number);
        schemes.push_back({number, name, row == Rows().end() ? nullptr : &row->second});
    }
    return schemes;
}

Job FlawlessJob(const TrialRow& row, std::optional<u32> patternBlocks)
{
    Job job(row.id);
    job.Geometry(kSmallDevice).Tolerant();
    if (patternBlocks)
        job.PatternBlocks(*patternBlocks);
    if (row.setUp)
        row.setUp(job);
    return job;
}

std::string Verdict(const sim::JobReport& report)
{
    if (report.error)
        return Format("error %u %s", report.error->code, report.error->text.c_str());
    if (!report.Passed())
        return "a socket failed";
    if (!report.violations.empty())
        return report.violations.front();
    if (!report.leaks.empty())
        return report.leaks.front();
    return "";
}
