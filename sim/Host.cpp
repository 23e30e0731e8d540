/*
 * Plays the host for the module at work: it answers the module's calls from the job description
 * and turns those about sockets, supplies and pins into state of the board. A job starts with
 * BeginJob, which sets the DUTs in play; MisCompareReport takes failing ones out, and DutStateSet
 * cannot bring them back. Offsets into the image count whole pages, spare areas included, even
 * where the image holds main areas alone. The board's count of device cycles serves as a clock
 * that ties posted lines to failures, and questions about parameters to errors.
 */
#include "sim/Host.h"

#include "sim/LazyMemory.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

namespace sim {
namespace {

constexpr u8 kJunk = 0xA5;
/// More than a controller board has.
constexpr u32 kMostBytesInOneBlock = 256 << 20;
constexpr u32 kOtherJob = 0;
/// Long enough for the page engine to finish whatever it was doing.
constexpr Time kErrorHandlingTime = 20 * kMillisecond;
/// How much of a window is made of main areas before the image's pages that they came from go.
constexpr std::size_t kCopiedBytesAtATime = 16 << 20;

u8 DutOfSocket(u16 socket)
{
    // Sockets count from 1, against the order of the DUTs: socket MAX_SOCKET_NUM is DUT 0. A
    // number out of range gives an empty mask, so a call with it switches nothing.
    return socket >= 1 && socket <= MAX_SOCKET_NUM ? DutBit(MAX_SOCKET_NUM - socket) : 0;
}

} // namespace

Host::Host(JobDescription& job, Board& board) : m_job(job), m_board(board)
{
    // The image is moved out of the job, which keeps an empty one.
    SetImage(std::exchange(job.image, {}));
    ResetSelection();
}

void Host::Record(const char* call, std::initializer_list<u64> arguments)
{
    if (!recordCalls)
        return;
    std::string list;
    for (u64 argument : arguments)
        list.append(list.empty() ? "" : ", ").append(std::to_string(argument));
    // Arguments are kept as plain numbers: Supply1Set(5000, true) becomes "Supply1Set(5000, 1)".
    calls.push_back(std::string(call).append("(").append(list).append(")"));
}

// The image

void Host::SetImage(ImageData image)
{
    m_image = std::move(image);
    m_wholePages = m_job.spareInImage;
    const Geometry& geometry = m_job.device.geometry;
    // Rounds up to whole pages. With 2048 + 64 bytes a page, an image of 5000 bytes makes 3 pages
    // and is announced as 6336 bytes.
    const u64 pages = (u64{m_image.size()} + geometry.MainBytes() - 1) / geometry.MainBytes();
    m_imageSize = std::to_string(m_wholePages ? m_image.size() : pages * geometry.PageBytes());
}

void Host::SetReadImage(ImageData image)
{
    // The size that the host announces stays that of the job's image.
    m_image = std::move(image);
    // Until the next SetImage the image counts as one with spare areas, whatever the job says.
    m_wholePages = true;
}

void Host::PlaceImage(u64 offset, std::span<u8> target, bool fill) const
{
    const std::span<const u8> bytes = m_image.Bytes();
    if (m_wholePages) {
        const auto rest = bytes.subspan(static_cast<std::size_t>(std::min<u64>(offset, bytes.size())));
        u8* end = std::copy_n(rest.data(), std::min(rest.size(), target.size()), target.data());
        if (fill)
            std::fill(end, target.data() + target.size(), 0xFF);
        return;
    }

    // The spare areas are erased, and so is what lies behind the image's last main area.
    const Geometry& geometry = m_job.device.geometry;
    const u64 end = offset + target.size();
    for (u64 page = offset / geometry.PageBytes(); page * geometry.PageBytes() < end; ++page) {
        const u64 start = page * geometry.PageBytes(), spare = start + geometry.MainBytes();
        // With 2048 + 64 bytes a page, take offset 2100 and a target of 100 bytes. Page 0 has only
        // spare bytes left, so nothing is copied and 12 bytes are filled; page 1 starts at 2112
        // and gives 88 bytes from image offset 2048.
        const u64 from = std::max(start, offset), to = std::min(spare, end);
        const u64 source = page * geometry.MainBytes() + (from - start);
        // Both tests come before the subtractions, which are unsigned and would wrap.
        const u64 copied = from < to && source < bytes.size() ? std::min<u64>(to - from, bytes.size() - source) : 0;
        u8* at = target.data() + (from - offset);
        std::copy_n(bytes.data() + source, copied, at);
        if (fill) {
            std::fill(at + copied, target.data() + (std::min(start + geometry.PageBytes(), end) - offset), 0xFF);
        } else if (source + copied >= bytes.size()) {
            return;
        }
    }
}

std::shared_ptr<u8> Host::ImageWindow(u64 offset, std::size_t bytes) const
{
    // A window that lies wholly within a whole-page image needs no copy.
    if (m_wholePages && offset + bytes <= m_image.size())
        return m_image.At(static_cast<std::size_t>(offset));
    // The memory starts out as 0xFF, which is why PlaceImage may run without filling here.
    const std::shared_ptr<u8> copy = LazyMemory(bytes, 0xFF);
    if (m_wholePages) {
        PlaceImage(offset, {copy.get(), bytes}, false);
        return copy;
    }
    // Part by part, so that the main areas once copied need not stay in memory: nothing writes to them.
    const Geometry& geometry = m_job.device.geometry;
    // A whole number of pages, so that each part begins at the same place within a page as the
    // window does; at least one, or the loop below would not advance. With 2112 bytes a page it is
    // 7943 pages.
    const std::size_t part =
        std::max<std::size_t>(kCopiedBytesAtATime / geometry.PageBytes(), 1) * geometry.PageBytes();
    for (std::size_t at = 0; at < bytes; at += part) {
        const std::size_t copied = std::min(part, bytes - at);
        PlaceImage(offset + at, {copy.get() + at, copied}, false);
        // Both numbers go from whole pages to main areas, since this image has no spare areas. A
        // page copied only in part at the end is rounded away and not let go here.
        m_image.LetGo(static_cast<std::size_t>((offset + at) / geometry.PageBytes() * geometry.MainBytes()),
                      copied / geometry.PageBytes() * geometry.MainBytes());
    }
    return copy;
}

u32 Host::ImageBufGet(u32 offset, ImagePageInfo* window, u32 length)
{
    // An offset at or behind the end leaves a rest of 0 instead of wrapping, and the call returns
    // 0. A request that crosses the end is cut short.
    const u64 rest = ImageAreaBytes() - std::min<u64>(offset, ImageAreaBytes());
    const u32 available = static_cast<u32>(std::min<u64>(length, rest));
    CopyImage(offset, {window->beg_data_p, available});
    return available;
}

const char* Host::InfoStringGet(u32 id)
{
    // The pointer leads into m_imageSize, so the next SetImage may invalidate it.
    return id == kInfoImageSize ? m_imageSize.c_str() : "";
}

void Host::OpenStream()
{
    // The callback captures `this`, so the host must live as long as the storage may call it.
    m_board.Storage().Open([this](u64 position, std::span<u8> target) { CopyImage(position, target); },
                           m_streamPosition, m_streamInSecondBuffer);
}

bool Host::MassStorageCtrl(StreamCommand command, u64* a, u64* b, u64*)
{
    // A query fills in both values itself, so it passes the check below and opens the stream again
    // where it was. With the other commands the caller's *b becomes the new position, provided
    // that *a is 1.
    if (command == StreamCommand::Query) {
        *a = 1;
        *b = m_streamPosition;
    }
    // Stands behind the query's branch so that a query is recorded with its answer. Refused
    // commands are recorded too.
    Record("MassStorageCtrl", {static_cast<u64>(command), *a, *b});
    if (*a != 1 || (command == StreamCommand::Seek && refusesSeeks))
        return false;
    m_streamPosition = *b;
    // A report that is accepted moves the stream to the other buffer; this must precede
    // OpenStream, which passes the choice on.
    if (command == StreamCommand::Report)
        m_streamInSecondBuffer = !m_streamInSecondBuffer;
    OpenStream();
    return true;
}

// The block selection

void Host::ResetSelection()
{
    const auto select = [&](BlockMap map, const std::vector<BlockRange>& except) {
        std::vector<bool>& selected = m_selected[static_cast<u32>(map)];
        selected.assign(m_job.device.geometry.blocks, true);
        for (u32 block = 0; block < selected.size(); ++block)
            selected[block] = !AnyHolds(except, block);
    };
    select(BlockMap::Erase, m_job.deselectedForErase);
    select(BlockMap::Program, m_job.deselectedForProgram);
    m_askedForProgram.assign(m_job.device.geometry.blocks, false);
    // Ends any placing under way, so BlockSelectGet stops marking blocks in m_placed.
    m_placing = false;
}

bool Host::IsSelected(BlockMap map, u32 block) const
{
    // An unknown map throws std::out_of_range, while a block behind the end of the device merely
    // counts as not selected.
    const std::vector<bool>& selected = m_selected.at(static_cast<u32>(map));
    return block < selected.size() && selected[block];
}

bool Host::BlockSelectGet(BlockMap map, u32 block)
{
    const bool selected = IsSelected(map, block);
    // A question is noted even if the block is deselected, but only for the program map.
    if (map == BlockMap::Program && block < m_askedForProgram.size()) {
        m_askedForProgram[block] = true;
        // The direct and the page engine's paths ask for each block before they program it; the streamed one asks
        // for none, and programs each block of its windows within the scheme's usable area, which the power-up
        // asks for.
        if (m_placing && selected && block < m_placed.size())
            m_placed[block] = true;
    }
    return selected;
}

void Host::BeginPlacing()
{
    m_placed.assign(m_job.device.ImageBlocks(), false);
    // Questions since the last ResetSelection count as well: a block asked for earlier and still
    // selected starts out as placed.
    for (u32 block = 0; block < m_placed.size() && block < m_askedForProgram.size(); ++block)
        m_placed[block] = m_askedForProgram[block] && IsSelected(BlockMap::Program, block);
    m_placing = true;
}

std::vector<u32> Host::EndPlacing()
{
    m_placing = false;
    std::vector<u32> unplaced;
    // The test looks at the job's ranges, not at m_selected, so a block deselected only through
    // BlockSelectSet is still listed if it holds data. HoldsData comes last because it may scan
    // the whole block.
    for (u32 block = 0; block < m_placed.size(); ++block)
        if (!m_placed[block] && !AnyHolds(m_job.deselectedForProgram, block) && HoldsData(block))
            unplaced.push_back(block);
    return unplaced;
}

bool Host::HoldsData(u32 block) const
{
    const Geometry& geometry = m_job.device.geometry;
    const u64 blockBytes = u64{geometry.pagesPerBlock} * (m_wholePages ? geometry.PageBytes() : geometry.MainBytes());
    const std::span<const u8> bytes = m_image.Bytes();
    // Start and length are both clamped: a block that the image reaches in part is judged by the
    // bytes there are, and one behind its end has none and holds no data.
    const auto first = static_cast<std::size_t>(std::min<u64>(block * blockBytes, bytes.size()));
    const auto data = bytes.subspan(first, static_cast<std::size_t>(std::min<u64>(blockBytes, bytes.size() - first)));
    return std::ranges::any_of(data, [](u8 byte) { return byte != 0xFF; });
}

void Host::BlockSelectSet(BlockMap map, u32 block, bool selected)
{
    std::vector<bool>& blocks = m_selected.at(static_cast<u32>(map));
    if (block < blocks.size())
        blocks[block] = selected;
}

void Host::BlockSelectCommit()
{
    Record("BlockSelectCommit", {});
}

// The sockets

void Host::BeginJob(u8 dutMask)
{
    failures.clear();
    m_systemChecks = 0;
    m_currentOperation = OP_ID_CHECK;
    // The upper limit for the rest of the job: DutStateSet switches on no DUT outside this mask.
    m_dutsInPlay = dutMask;
    m_board.SetActiveDuts(dutMask);
}

bool Host::MisCompareReport(DEV_OP_E op, u8 dutMask, u32 address, u16 data)
{
    Failure& failure = failures.emplace_back(Failure{op, address, dutMask, data});
    for (int dut : kDuts)
        if (dutMask & DutBit(dut))
            failure.reasons[dut] = ReasonFor(dutMask, dut);
    m_dutsInPlay &= ~dutMask;
    // Sockets that are off stay off, even if in play. With 0b0111 in play, 0b0011 active and
    // 0b0001 failing, 0b0110 stay in play and 0b0010 active.
    m_board.SetActiveDuts(m_board.ActiveDuts() & m_dutsInPlay);
    return m_dutsInPlay != 0 && !m_job.stopAtFirstFailure;
}

std::string Host::ReasonFor(u8 dutMask, int dut) const
{
    // A line that the module posted and then went on to work on the devices was news, not the cause of this report.
    if (m_recentLines.empty() || m_recentLines.back().cyclesBefore != m_board.DeviceCycles())
        return "";
    // With a single DUT in the report there is nothing to tell apart, so the latest line is its
    // reason, whatever socket it names.
    if (std::popcount(dutMask) == 1)
        return m_recentLines.back().text;

    // The module numbers sockets as the user does after "Skt", and as it likes after "DUT".
    const auto socketOf = [](std::string_view line) -> std::optional<int> {
        for (std::size_t at = line.find("Skt"); at != line.npos; at = line.find("Skt", at + 1)) {
            const std::size_t digits = at + 3;
            // The digit must follow "Skt" directly and stand alone: "Skt1" names socket 1, but
            // "Skt12" and "Skt 1" name none, and the search goes on to the next "Skt".
            if (digits < line.size() && line[digits] >= '1' && line[digits] <= '0' + MAX_SOCKET_NUM &&
                (digits + 1 == line.size() || line[digits + 1] < '0' || line[digits + 1] > '9'))
                return line[digits] - '0';
        }
        return std::nullopt;
    };
    const auto lastThat = [&](auto explains) -> std::optional<std::string> {
        const auto line = std::find_if(m_recentLines.rbegin(), m_recentLines.rend(), explains);
        return line != m_recentLines.rend() ? std::optional(line->text) : std::nullopt;
    };
    // The latest line about this DUT's own socket wins, then the latest that names no socket. If
    // there are only lines about other sockets, the reason stays empty.
    if (auto own = lastThat([&](const PostedLine& line) { return socketOf(line.text) == SocketOf(dut); }))
        return *own;
    return lastThat([&](const PostedLine& line) { return !socketOf(line.text); }).value_or("");
}

void Host::DutStateSet(DutState state, u16 socket)
{
    Record("DutStateSet", {static_cast<u32>(state), socket});
    m_board.RequireIdleEngine("a socket is switched");
    const u8 others = m_board.ActiveDuts() & ~DutOfSocket(socket);
    // Asking for a DUT that is out of play switches its socket off, if it was on.
    m_board.SetActiveDuts(others | (state == DutState::On ? DutOfSocket(socket) & m_dutsInPlay : 0));
}

DutState Host::DutStateGet(u16 socket)
{
    return m_board.ActiveDuts() & DutOfSocket(socket) ? DutState::On : DutState::Off;
}

// Supplies and pins. Supply 1 is the one that the devices live on.

void Host::ApplySupplies(bool apply)
{
    // Applying any supply also puts a pending level of supply 1 into effect: after
    // Supply1Set(5000, false), Supply2Set(0, true) powers the devices. Any level but 0 counts as
    // power.
    if (apply)
        m_board.Sockets().SetPower(m_supply1 != 0);
}

void Host::CutSupplies()
{
    // Bypasses Supply1Set, so the cut leaves no entry in `calls`.
    m_supply1 = 0;
    ApplySupplies(true);
}

void Host::Supply1Set(u16 level, bool apply)
{
    Record("Supply1Set", {level, apply});
    m_supply1 = level;
    ApplySupplies(apply);
}

void Host::Supply2Set(u16 level, bool apply)
{
    Record("Supply2Set", {level, apply});
    ApplySupplies(apply);
}

void Host::Supply3Set(u16 level, bool apply)
{
    Record("Supply3Set", {level, apply});
    ApplySupplies(apply);
}

void Host::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32, u32)
{
    Record("PinLevelSet", {pin, level});
    m_board.RequireIdleEngine("a pin is driven");
    m_board.Sockets().SetPin(pin, level);
}

void Host::PinModeSet(PIN_NAME_E pin, PinMode mode, PIN_LEVEL_E level)
{
    Record("PinModeSet", {pin, static_cast<u32>(mode), level});
    // Only the level reaches the sockets; the mode is just recorded.
    m_board.Sockets().SetPin(pin, level);
}

void Host::NandPinsAssign(u32 width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle)
{
    Record("NandPinsAssign", {width, we, oe, ale, cle});
    // The width and the other two pins are recorded without effect on the board.
    m_board.AssignLatchPins(ale, cle);
}

// Memory

void* Host::MemAlloc(u32 bytes)
{
    // The count includes refused requests, and the first is number 1, so a failingAllocation of 1
    // refuses the very first.
    if (++m_allocations == m_job.failingAllocation || bytes > kMostBytesInOneBlock)
        return nullptr;
    // At least one byte, because the address of an empty vector's data may be null and could not
    // serve as a key.
    std::vector<u8> block(std::max(bytes, 1u), kJunk);
    void* address = block.data();
    // Moving a vector keeps its buffer in place, so `address` stays valid both as the key and for
    // the caller.
    m_blocks[address] = std::move(block);
    return address;
}

void Host::MemFree(void* block)
{
    // Null is ignored; an address that is not in m_blocks is counted for TakeLeaks.
    if (block && !m_blocks.erase(block))
        ++m_strayFrees;
}

std::vector<std::string> Host::TakeLeaks()
{
    // Makes one line for each stray release. The exchanges empty both records, so a second call
    // reports only what came after the first.
    std::vector<std::string> leaks(std::exchange(m_strayFrees, 0), "host memory was given back twice, or never taken");
    for (const auto& [address, block] : std::exchange(m_blocks, {}))
        leaks.push_back(std::to_string(block.size()) + " bytes of host memory were not given back");
    return leaks;
}

u32 Host::WorkSpaceGet(void** space)
{
    constexpr u64 kMostBytes = 1 << 30;
    const u64 wanted = u64{m_job.workSpaceBlocks} * m_job.device.geometry.BlockBytes();
    // Made once and kept, so later calls find what was left in it. The limit of 1 GiB also makes
    // the size fit 32 bits: 8000 blocks of 135168 bytes would exceed it and are cut to 1073741824.
    if (!m_workSpace) {
        m_workSpaceBytes = static_cast<u32>(std::min(wanted, kMostBytes));
        m_workSpace = LazyMemory(m_workSpaceBytes, kJunk);
    }
    *space = m_workSpace.get();
    return m_workSpaceBytes;
}

// The user's job

template <typename T>
T* Host::FindParameter(const char* name)
{
    const auto found = m_job.parameters.find(name);
    return found == m_job.parameters.end() ? nullptr : std::get_if<T>(&found->second);
}

void Host::Ask(const char* name)
{
    // A name that the job lacks clears the last question, so that an error after it is not put
    // down to an older one.
    if (m_job.parameters.contains(name))
        m_lastQuestion = {name, m_board.DeviceCycles()};
    else
        m_lastQuestion.reset();
}

bool Host::SFValueGet(const char* name, u32* value)
{
    Ask(name);
    // Noted before the lookup, which fails for a parameter of the other kind; that is how
    // ReadingOf tells Mistyped from Unread.
    m_questions[name].number = true;
    const u32* number = FindParameter<u32>(name);
    if (number)
        *value = *number;
    return number != nullptr;
}

bool Host::SFStringGet(const char* name, char** text)
{
    Ask(name);
    m_questions[name].text = true;
    std::string* found = FindParameter<std::string>(name);
    if (found)
        *text = found->data();
    return found != nullptr;
}

Host::Reading Host::ReadingOf(const std::string& name, const Parameter& value) const
{
    const auto found = m_questions.find(name);
    if (found == m_questions.end())
        return Reading::Unread;
    // A parameter asked for in both ways counts as read, since one of them fitted.
    const bool asItsKind = std::holds_alternative<u32>(value) ? found->second.number : found->second.text;
    return asItsKind ? Reading::Read : Reading::Mistyped;
}

u32 Host::JobTypeGet()
{
    return std::ranges::count(m_job.operations, Operation::Program) > 0 ? kProgramJob : kOtherJob;
}

int Host::SysEvtChk()
{
    if (onSystemCheck)
        onSystemCheck();
    // The event stays on once it has come: with systemEventAt at 3, the checks since BeginJob
    // answer 0, 0, 1, 1. A value of 0 means no event.
    return ++m_systemChecks >= m_job.systemEventAt && m_job.systemEventAt != 0;
}

// What the module announces

void Host::EvtLogPost(const char* line)
{
    eventLog.emplace_back(line);
    // Lines stay together only while no device cycle falls between them. All of them thus share
    // one count, and ReasonFor need only check the last.
    if (!m_recentLines.empty() && m_recentLines.back().cyclesBefore != m_board.DeviceCycles())
        m_recentLines.clear();
    m_recentLines.push_back({eventLog.back(), m_board.DeviceCycles()});
    if (onEvent)
        onEvent(eventLog.back());
}

void Host::ExceptionThrow(u32 code, u16 line, const char* file, const char* text)
{
    // The question is named only if no device cycle came after it, as the parameter's value is
    // then a likely cause.
    const bool followsQuestion = m_lastQuestion && m_lastQuestion->cyclesBefore == m_board.DeviceCycles();
    m_board.Wait(kErrorHandlingTime);
    throw HostError{code, text ? text : "", file ? file : "", line, followsQuestion ? m_lastQuestion->name : ""};
}

void Host::OtpReadBegin(u32 value)
{
    Record("OtpReadBegin", {value});
}

void Host::OtpAccessBegin(u32 milliseconds)
{
    Record("OtpAccessBegin", {milliseconds});
    // Passes on the board's virtual clock.
    m_board.Wait(milliseconds * kMillisecond);
}

void Host::AccessTimingSet(u32 timing)
{
    // This notice and those below leave nothing but an entry in `calls`, and that only while
    // recordCalls is on.
    Record("AccessTimingSet", {timing});
}

void Host::ReadPhaseSet(ReadPhase phase)
{
    Record("ReadPhaseSet", {static_cast<u32>(phase)});
}

void Host::BadBlockScanNotify(bool done)
{
    Record("BadBlockScanNotify", {done});
}

void Host::PowerStateNotify(bool on)
{
    Record("PowerStateNotify", {on});
}

} // namespace sim
