#include "tests/support/SchemeIndex.h"
#include "bbm/BadBlockMgr.h"

#include <gmock/gmock.h>

// A user looks a scheme up by the ID on a production order: the page's index must name each registered scheme as the
// registry does, and nothing else.
TEST(SchemeIndex, ListsEveryRegisteredSchemeAndNoOther)
{
    std::map<u32, std::string> registered;
    for (BadBlockMgr::Query query : BadBlockMgr::RegisteredSchemes()) {
        void* id = nullptr;
        const char* name = nullptr;
        ASSERT_TRUE(query(BadBlockMgr::BB_QUERY_UNIQUE_ID, &id) && BadBlockMgr::BBSchemeGetName(query, &name));
        registered.emplace(static_cast<u32>(reinterpret_cast<std::uintptr_t>(id)), name);
    }
    std::map<u32, std::string> indexed;
    for (const auto& [id, scheme] : SchemeIndex())
        indexed.emplace(id, scheme.name);

    for (const auto& [id, name] : registered) {
        const auto row = indexed.find(id);
        if (row == indexed.end()) {
            ADD_FAILURE() << "not in the index: " << std::hex << id << " " << name;
        } else {
            EXPECT_EQ(row->second, name) << "ID " << std::hex << id;
        }
    }
    for (const auto& [id, name] : indexed)
        EXPECT_TRUE(registered.contains(id)) << "not registered: " << std::hex << id << " " << name;
    EXPECT_EQ(indexed.size(), 109u);
}
