#pragma once

#include "host/AlgorithmTypes.h"

#include <span>
#include <vector>

/// For each socket, the blocks that stand in for its bad ones. Every other block stays in place.
class Replacements {
public:
    struct Entry {
        u32 bad;
        u32 replacement;
    };

    void Clear(int dut) { m_entries[dut].clear(); }
    void Add(int dut, u32 bad, u32 replacement) { m_entries[dut].push_back({bad, replacement}); }
    /// In the order in which they were added.
    std::span<const Entry> Of(int dut) const { return m_entries[dut]; }

    /// Answers BlockNumTranslate.
    void Translate(u32 block, u32* physical) const;

private:
    PerDut<std::vector<Entry>> m_entries;
};
