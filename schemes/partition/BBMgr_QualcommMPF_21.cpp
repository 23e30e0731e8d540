#include "schemes/partition/BBMgr_QualcommMPF_21.h"

void BBMgr_QualcommMPF_21::Initialize()
{
    PartitionScheme::Initialize();
    const u32 count = Required("QMP Max Partitions");
    if (count == 0)
        Fail(Error::BadSetting, "Image Error: Number of Partitions set to 0.");

    const u32 offsetWords = Required("QMP Data Offset");
    const u32 blockWords = m_pages_per_blk * m_page_words;
    if (offsetWords % blockWords != 0)
        Fail(Error::BadSetting, "This algorithm only supports data beginning at a block offset.");
    m_DataOffsetBlk = offsetWords / blockWords;

    for (u32 number = 0; number < count; ++number)
        AddPartition(ReadPartition(number));
    DeselectAllButData(0, m_dev_blocks);
    CommitSelection();

    const u32 factory = !Is16Bit() && m_page_size == kSmallPageWords ? MarkBuilder::kSmallPageMark : 0;
    const u32 position = Optional("BB Mark position", factory);
    m_SpecialBBMark = Marks().Fixed({factory, position}, {factory, MarkWordOf(position)});
}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21()
{
    dbgprintf("BBMgr_QualcommMPF_21: dtor\n");
}

BB_SCHEME(BBMgr_QualcommMPF_21, 0x73, "Qualcomm Multiple Partition v2.1");
