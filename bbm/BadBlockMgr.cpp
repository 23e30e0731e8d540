// A scheme's life: construction, the common parameters, and the bad-block lists of each power-up.

#include "bbm/BadBlockMgr.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr std::size_t kLogLineLength = 85;

const char* SpareAreaText(u32 option)
{
    constexpr const char* kTexts[] = {"unused", "enabled", "ecc", "ecc linux", "update ecc field", "ecc imx31"};
    return option < std::size(kTexts) ? kTexts[option] : "unkonw option";
}

/// Fails a socket that is still in play: 1 when the host answers "stop", else 0.
int ReportActive(FlashProgAPI* host, int dut, u16 data)
{
    return host->MisCompareReport(OP_READ, DutBit(dut), 0, data) ? 0 : 1;
}

} // namespace

BadBlockMgr::BadBlockMgr(const BB_SCHEME_PARAMS& params, u32 markOffset)
    : m_dev_blocks(params.deviceBlocks), m_img_blocks(params.imageBlocks), m_die_area_start(params.dieAreaStart),
      m_die_image_start(params.dieImageStart), m_dev_user_max(params.deviceUserMax), m_die_area_end(params.dieAreaEnd),
      m_die_image_end(params.dieImageEnd), m_pages_per_blk(params.pagesPerBlock), m_page_size(params.mainWords),
      m_mainarea_size(params.mainWords), m_spare_size(params.spareWords),
      m_page_words(params.mainWords + params.spareWords), m_mainarea_sz_bytes(params.mainWords * params.busBits / 8),
      m_spare_sz_bytes(params.spareWords * params.busBits / 8), m_page_bytes(m_page_words * (params.busBits / 8)),
      m_page_sz_bytes(m_page_bytes), m_dev_word_size(params.busBits / 8), m_dev_width(params.busBits),
      m_blk_bad_max(params.maxBadBlocks), m_prog_api_p(params.host), m_bb_mark_offset(markOffset)
{}

BadBlockMgr::~BadBlockMgr()
{
    dbgprintf("BadBlockMgr: dtor\n");
}

void BadBlockMgr::DeleteObj()
{
    delete this;
}

void BadBlockMgr::Initialize()
{
    m_needed_good_start = Optional(m_spec_func_needed_good_blk_start, 0);
    m_needed_good_blocks = Optional(m_spec_func_needed_good_blk_size, 0);
    if (m_dev_blocks < u64{m_needed_good_start} + m_needed_good_blocks)
        Fail(Error::BadSetting, "NeededGoodBlock area exceeds device size.");

    m_program_spare = 1;
    if (const auto option = Optional(m_spec_func_spare_area_type)) {
        Log("Spare Area settings = %s", SpareAreaText(*option));
        dbgprintf("Please note spare area will normally programmed even set as DISABLED unless BBM has other "
                  "handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");
    m_post_count = 0;
    m_is_initialized = true;
}

int BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) const
{
    if (!m_prog_api_p->SFValueGet(name, value))
        Fail(Error::BadSetting, Format("Missing parameter: %s", name), {file, line});
    return 1;
}

u32 BadBlockMgr::Required(const char* name, Where where) const
{
    u32 value = 0;
    SFValueGetPrivate(name, &value, where.line, where.file);
    return value;
}

const char* BadBlockMgr::OptionalText(const char* name) const
{
    char* text = nullptr;
    return m_prog_api_p->SFStringGet(name, &text) ? text : nullptr;
}

void BadBlockMgr::MoveMarkOnRequest(u32 offset)
{
    if (Optional("Bad Block Marker Offset") != 1u)
        return;
    if (m_page_size != 2048)
        Fail(Error::BadSetting, "Invalid setting for \"BB Marker Offset\"");
    m_bb_mark_offset = offset;
}

void BadBlockMgr::RequireInitialized() const
{
    if (!m_is_initialized)
        Fail(Error::Assertion, "not intialized");
}

void BadBlockMgr::NewDevicesNotify()
{
    RequireInitialized();
    m_bad_blk_list = {};
    m_bad_blk_found = {};
}

int BadBlockMgr::ReportBadBlock(u16 dutMask, u32 block)
{
    RequireInitialized();
    for (int dut : kDuts) {
        if (!(dutMask & DutBit(dut)))
            continue;
        if (BadBlocks(dut).size() <= m_blk_bad_max)
            m_bad_blk_list[dut].Add(block);
        ++m_bad_blk_found[dut];
    }
    return 0;
}

int BadBlockMgr::BadBlocksReadNotify()
{
    int stop = 0;
    for (int dut : kDuts)
        stop |= JudgeSocket(dut);
    return stop;
}

int BadBlockMgr::JudgeSocket(int dut)
{
    BadBlockList& bad = m_bad_blk_list[dut];
    if (const u32 listed = bad.size(); listed > m_blk_bad_max) {
        bad.CutTo(m_blk_bad_max);
        return Reject(dut, "To many bad blocks on Skt%d, need:%d blocks", SocketOf(dut), listed + 1);
    }
    if (bad.IsBad(0))
        return Reject(dut, "Block 0 is bad on Skt%d", SocketOf(dut));
    if (m_needed_good_blocks && bad.CountBetween(m_needed_good_start, m_needed_good_start + m_needed_good_blocks - 1))
        return Reject(dut, "Bad block in Required good block area on Skt%d", SocketOf(dut));
    return 0;
}

void BadBlockMgr::PostBadBlockInfo()
{
    ++m_post_count;
    for (int dut : kDuts) {
        std::string line = Format("Skt%d bad blocks= ", SocketOf(dut));
        if (!IsActive(dut)) {
            line += "<disabled> ";
        } else {
            line += Format("<%2d>", m_bad_blk_found[dut]);
            if (m_bad_blk_found[dut] > BadBlocks(dut).size())
                line += Format(" found(only %2d listed)", BadBlocks(dut).size());
        }
        for (u32 block : BadBlocks(dut))
            line += Format(" %d,", block);
        MgrLogMsg(line.c_str(), static_cast<int>(line.size() + 1));
    }
}

void BadBlockMgr::MgrLogMsg(const char* text, int size) const
{
    std::string_view rest(text, size > 0 ? strnlen(text, size) : 0);
    if (rest.size() <= kLogLineLength) {
        m_prog_api_p->EvtLogPost(text);
        return;
    }
    while (!rest.empty()) {
        std::string_view piece = rest.substr(0, kLogLineLength);
        const std::size_t comma = piece.rfind(',');
        if (rest.size() > kLogLineLength && comma != piece.npos && comma != 0)
            piece = piece.substr(0, comma + 1);
        m_prog_api_p->EvtLogPost(std::string(piece).c_str());
        rest.remove_prefix(piece.size());
    }
}

void BadBlockMgr::Log(const char* format, ...) const
{
    va_list arguments;
    va_start(arguments, format);
    const std::string line = FormatList(format, arguments);
    va_end(arguments);
    m_prog_api_p->EvtLogPost(line.c_str());
}

int BadBlockMgr::ReportRejected(int dut, u16 data) const
{
    // The host switches a failed socket off at once; a scheme that judges it again must not count it twice.
    return IsActive(dut) ? ReportActive(m_prog_api_p, dut, data) : 0;
}

int BadBlockMgr::Reject(int dut, const char* format, ...) const
{
    // Asked first, so that the report follows the line that gives its reason with nothing in between.
    const bool active = IsActive(dut);
    va_list arguments;
    va_start(arguments, format);
    const std::string line = FormatList(format, arguments);
    va_end(arguments);
    m_prog_api_p->EvtLogPost(line.c_str());
    return active ? ReportActive(m_prog_api_p, dut, 1) : 0;
}
