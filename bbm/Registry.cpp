#include "bbm/SchemeRecord.h"

BadBlockMgr::Query BadBlockMgr::BBQ_Ptrs[kMaxSchemes];
int BadBlockMgr::iNumBBQEntries = 0;

namespace {

/// The listing goes to the debug channel whenever it has grown to this length.
constexpr std::size_t kListingChunk = 1024;

u32 AsId(void* answer)
{
    return static_cast<u32>(reinterpret_cast<std::uintptr_t>(answer));
}

std::string ListingLine(BadBlockMgr::Query query)
{
    void *name = nullptr, *id = nullptr, *file = nullptr, *factory = nullptr;
    if (!query(BadBlockMgr::BB_QUERY_NAME, &name) || !query(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id) ||
        !query(BadBlockMgr::BB_QUERY_FILE_NAME, &file) || !query(BadBlockMgr::BB_QUERY_CONSTRUCT, &factory))
        return "Error querying BadBlocking Scheme\n";
    return Format("    %-30s\tID=0x%2X  FileName=%-20s\n", static_cast<const char*>(name), AsId(id),
                  static_cast<const char*>(file));
}

} // namespace

bool SchemeRecord::Answer(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) const
{
    switch (query) {
    case BadBlockMgr::BB_QUERY_NAME:
        *answer = const_cast<char*>(name);
        return true;
    case BadBlockMgr::BB_QUERY_UNIQUE_ID:
        *answer = reinterpret_cast<void*>(std::uintptr_t{id});
        return true;
    case BadBlockMgr::BB_QUERY_FILE_NAME:
        *answer = const_cast<char*>(file);
        return true;
    case BadBlockMgr::BB_QUERY_CONSTRUCT:
        *answer = reinterpret_cast<void*>(construct);
        return true;
    }
    return false;
}

int BadBlockMgr::AddBBScheme(Query query)
{
    if (iNumBBQEntries >= kMaxSchemes) {
        dbgprintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n", iNumBBQEntries);
        return -1;
    }
    BBQ_Ptrs[iNumBBQEntries] = query;
    return ++iNumBBQEntries;
}

std::span<const BadBlockMgr::Query> BadBlockMgr::RegisteredSchemes()
{
    return {BBQ_Ptrs, static_cast<std::size_t>(iNumBBQEntries)};
}

int BadBlockMgr::GetAllBBSchemes()
{
    std::string text = "Registered Bad Blocking schemes are:\n";
    for (Query query : RegisteredSchemes()) {
        Assert(query != nullptr, "fpQuery!=NULL");
        text += ListingLine(query);
        if (text.size() >= kListingChunk) {
            dbgprintf("%s", text.c_str());
            text.clear();
        }
    }
    if (!text.empty())
        dbgprintf("%s", text.c_str());
    return iNumBBQEntries;
}

bool BadBlockMgr::GetBBSchemeCallBack(int id, Query* found)
{
    *found = nullptr;
    for (Query query : RegisteredSchemes()) {
        void* answer = nullptr;
        if (query && query(BB_QUERY_UNIQUE_ID, &answer) && AsId(answer) == static_cast<u32>(id)) {
            *found = query;
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(Query query, const char** name)
{
    void* answer = nullptr;
    *name = query(BB_QUERY_NAME, &answer) ? static_cast<const char*>(answer) : nullptr;
    return *name != nullptr;
}

bool BadBlockMgr::BBSchemeContruct(Query query, const BB_SCHEME_PARAMS* params, BadBlockMgr** scheme)
{
    void* factory = nullptr;
    if (!query(BB_QUERY_CONSTRUCT, &factory) || !factory)
        return false;
    *scheme = reinterpret_cast<Factory>(factory)(params);
    return true;
}

BadBlockMgr* BadBlockMgr::Construct(const BB_SCHEME_PARAMS* params, const char* name)
{
    const char* parameter = name ? name : m_spec_func_BB_type;
    const std::optional<u32> id = ReadParameter(*params->host, parameter);
    if (!id)
        Fail(Error::BadSetting, Format("Missing parameter: %s", parameter));

    Query query = nullptr;
    if (!GetBBSchemeCallBack(static_cast<int>(*id), &query))
        Fail(Error::BadSetting, "Unsupported " + Format("%s ID=0x%2X", parameter, *id));

    const char* displayName = nullptr;
    if (!BBSchemeGetName(query, &displayName))
        Fail(Error::BadSetting, "Error querying BadBlocking Scheme");
    params->host->EvtLogPost(Format("Bad blocking scheme = %s", displayName).c_str());

    BadBlockMgr* scheme = nullptr;
    if (!BBSchemeContruct(query, params, &scheme))
        Fail(Error::BadSetting, "Error constructing BadBlocking Scheme");
    return scheme;
}
