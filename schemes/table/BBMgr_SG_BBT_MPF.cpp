/*
 * Registers, under id 0xF4, a scheme that adds no more than its own Initialize to the two-copy
 * table: partitions are read first, their data selected next, and the table blocks added last.
 */
#include "schemes/table/TwoCopyTableScheme.h"

namespace {

/// The two-copy table above sixteen "QMP" partitions.
class BBMgr_SG_BBT_MPF : public TwoCopyTableScheme {
public:
    using TwoCopyTableScheme::TwoCopyTableScheme;
    ~BBMgr_SG_BBT_MPF() override { dbgprintf("BBMgr_SG_BBT_MPF: dtor\n"); }

    void Initialize() override;
};

void BBMgr_SG_BBT_MPF::Initialize()
{
    TwoCopyTableScheme::Initialize();
    ReadPartitionsWithAttribute();
    SelectExactlyData();
    ReserveTables();
}

} // namespace

BB_SCHEME(BBMgr_SG_BBT_MPF, 0xF4, "Skip_SG_BBT_MPF");
