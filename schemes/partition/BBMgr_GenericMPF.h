#pragma once

#include "schemes/partition/PartitionScheme.h"

/// Sixteen "QMP" partitions that replace the user's block selection. Only small pages have a mark of their own.
class BBMgr_GenericMPF : public PartitionScheme {
public:
    using PartitionScheme::PartitionScheme;
    void Initialize() override;
    int HasSpecialBBmark() override { return m_page_size <= kSmallPageWords; }
    ~BBMgr_GenericMPF() override;
};
