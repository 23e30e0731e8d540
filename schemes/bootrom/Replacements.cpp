#include "schemes/bootrom/Replacements.h"

#include <algorithm>

void Replacements::Translate(u32 block, u32* physical) const
{
    for (int dut : kDuts) {
        const auto entry = std::ranges::find(m_entries[dut], block, &Entry::bad);
        physical[dut] = entry == m_entries[dut].end() ? block : entry->replacement;
    }
}
