#pragma once

#include "bbm/BadBlockMgr.h"

/// What the registry can ask about one scheme.
struct SchemeRecord {
    const char* name;
    const char* file;
    u32 id;
    BadBlockMgr::Factory construct;

    template <typename Scheme>
    static BadBlockMgr* Construct(const BadBlockMgr::BB_SCHEME_PARAMS* params)
    {
        return new (BadBlockMgr::ALIGNED_BUF_SCHEME) Scheme(*params);
    }

    /// False, and nothing written, for an unknown query.
    bool Answer(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer) const;
};

template <const SchemeRecord& record>
bool QueryBBScheme(BadBlockMgr::BB_SUPPORT_QUERY_E query, void** answer)
{
    return record.Answer(query, answer);
}

/// Defines the record of a scheme class, at the end of the class's file and outside any namespace.
#define BB_SCHEME(Class, id, name) BB_SCHEME_AS(Class, Class, id, name)

/// The same for a record that offers another record's class under its own name and ID.
#define BB_SCHEME_AS(Record, Class, id, name)                                                                          \
    extern constinit const SchemeRecord Record##_Record = {name, __FILE__, id, SchemeRecord::Construct<Class>}
