#pragma once

#include "sim/Board.h"

namespace sim {

/// The host's object. It looks at the job description whenever it is asked, so a change there holds at once.
class Host : public FlashProgAPI {
public:
    /// Takes the image out of the description.
    Host(JobDescription& job, Board& board);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    virtual ~Host() = default;

    /// Laid out as the description's `spareInImage` says.
    void SetImage(ImageData image);
    /// What a read has read: whole pages with their spare areas, whatever the description says.
    void SetReadImage(ImageData image);
    /// As it was set, without padding.
    std::span<u8> Image() const { return m_image.Bytes(); }
    /// Copies from the image and its padding: whole pages with their spare areas.
    void CopyImage(u64 offset, std::span<u8> target) const { PlaceImage(offset, target, true); }
    /// A buffer of `bytes` from `offset` on, for a window: the image itself where it has whole pages there, else a
    /// copy, whose padding takes memory only where it is touched.
    std::shared_ptr<u8> ImageWindow(u64 offset, std::size_t bytes) const;
    u64 ImageAreaBytes() const { return u64{m_job.device.ImageBlocks()} * m_job.device.geometry.BlockBytes(); }

    /// Selects every block but those that the description leaves out, and forgets which blocks the module asked for.
    void ResetSelection();
    /// The selection as it is, without the module having asked.
    bool IsSelected(BlockMap map, u32 block) const;
    /// From here to EndPlacing is a program operation. A block of the image is placed when the module asked for its
    /// program selection before and it is selected now, or when the module finds it selected in the operation.
    void BeginPlacing();
    /// The blocks of the image that are not placed and hold a byte that is not 0xFF, in ascending order; but none that
    /// the job itself left out of the program, which the report names as such.
    std::vector<u32> EndPlacing();
    /// Forgets all failures and switches on the sockets of the mask, whether they hold a device or not.
    void BeginJob(u8 dutMask);
    void SetCurrentOperation(u32 operation) { m_currentOperation = operation; }
    void CutSupplies();
    /// Describes, and frees, what the module has not given back; also what it gave back without having it.
    std::vector<std::string> TakeLeaks();
    std::size_t BlocksHeld() const { return m_blocks.size(); }
    u32 Allocations() const { return m_allocations; }

    /// Each module call begins here: a line of the event log explains only a report of the same call, and the
    /// parameter asked for last only a fatal error of the same call.
    void BeginCall()
    {
        m_recentLines.clear();
        m_lastQuestion.reset();
    }
    /// Forgets which parameters the module has asked for.
    void ForgetQuestions() { m_questions.clear(); }
    enum class Reading { Read, Unread, Mistyped };
    /// Whether the module has asked for the parameter by its exact name, and as the kind that it has (or as both).
    Reading ReadingOf(const std::string& name, const Parameter& value) const;

    std::vector<std::string> eventLog;
    std::vector<Failure> failures;
    /// With `recordCalls`, the calls that set or announce something, as in "Supply1Set(330, 0)".
    std::vector<std::string> calls;
    bool recordCalls = false;
    bool refusesSeeks = false;
    /// Called with every line of the event log.
    std::function<void(const std::string&)> onEvent;
    /// Called at every check for a system event: once a block, as a rule.
    std::function<void()> onSystemCheck;

    void Supply1Set(u16 level, bool apply) override;
    void Supply2Set(u16 level, bool apply) override;
    void Supply3Set(u16 level, bool apply) override;
    void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, u32, u32) override;
    void PinModeSet(PIN_NAME_E pin, PinMode mode, PIN_LEVEL_E level) override;
    int SysEvtChk() override;
    void OtpReadBegin(u32 value) override;
    void OtpAccessBegin(u32 milliseconds) override;
    BoardAddress BaseAddrGet() override { return map::kBus; }
    BoardAddress GangSktBaseAddrGet() override { return map::kGangPort; }
    BoardAddress CompareDataAddrGet() override { return map::kCompareData; }
    BoardAddress CompareMaskAddrGet() override { return map::kCompareMask; }
    BoardAddress SingleSktBaseAddrGet() override { return map::kSinglePort; }
    const char* InfoStringGet(u32 id) override;
    bool OptionFlagGet(u32 option) override { return option == kOptionByteOrder && m_job.byteOrderFlag; }
    void NandPinsAssign(u32 width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) override;
    bool MisCompareReport(DEV_OP_E op, u8 dutMask, u32 address, u16 data) override;
    bool BlockSelectGet(BlockMap map, u32 block) override;
    void BlockSelectSet(BlockMap map, u32 block, bool selected) override;
    void BlockSelectCommit() override;
    void AccessTimingSet(u32 timing) override;
    void* MemAlloc(u32 bytes) override;
    void MemFree(void* block) override;
    bool SFValueGet(const char* name, u32* value) override;
    bool SFStringGet(const char* name, char** text) override;
    void EvtLogPost(const char* line) override;
    bool PinAvailable(PIN_NAME_E pin) override { return pin != PIN_NONE; }
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* text) override;
    void DutStateSet(DutState state, u16 socket) override;
    DutState DutStateGet(u16 socket) override;
    const u32* CurrentOpGet() override { return &m_currentOperation; }
    u32 WorkSpaceGet(void** space) override;
    u32 ImageBufGet(u32 offset, ImagePageInfo* window, u32 length) override;
    void ReadPhaseSet(ReadPhase phase) override;
    BoardAddress HwRegAddrGet(RegisterId id) override { return map::Register(id); }
    void BadBlockScanNotify(bool done) override;
    void PowerStateNotify(bool on) override;
    u32 JobTypeGet() override;
    bool MassStorageCtrl(StreamCommand command, u64* a, u64* b, u64* c) override;

private:
    void Record(const char* call, std::initializer_list<u64> arguments);
    void ApplySupplies(bool apply);
    void OpenStream();
    /// Without `fill`, the bytes that the image has none for are left as they are.
    void PlaceImage(u64 offset, std::span<u8> target, bool fill) const;
    template <typename T>
    T* FindParameter(const char* name);

    /// The kinds in which the module asked for a parameter: a number, a text.
    struct Question {
        bool number = false;
        bool text = false;
    };
    /// An event-log line, and how many device cycles there had been when it was posted.
    struct PostedLine {
        std::string text;
        u64 cyclesBefore;
    };
    /// The name of a parameter that the module asked for, and how many device cycles there had been then.
    struct AskedParameter {
        std::string name;
        u64 cyclesBefore;
    };
    void Ask(const char* name);
    /// What explains a report of `dutMask` for `dut`: of the lines posted since the last device cycle, the last one.
    /// Of a report that names several sockets, the last line that names this socket, else the last that names none.
    std::string ReasonFor(u8 dutMask, int dut) const;
    bool HoldsData(u32 block) const;

    JobDescription& m_job;
    Board& m_board;
    ImageData m_image;
    bool m_wholePages = true; ///< else main areas only
    std::string m_imageSize;
    std::array<std::vector<bool>, 2> m_selected;
    u8 m_dutsInPlay = 0; ///< filled and not failed
    u32 m_currentOperation = OP_ID_CHECK;
    u32 m_systemChecks = 0;
    u16 m_supply1 = 0;
    u32 m_allocations = 0;
    std::map<void*, std::vector<u8>> m_blocks;
    u32 m_strayFrees = 0;
    std::shared_ptr<u8> m_workSpace;
    u32 m_workSpaceBytes = 0;
    u64 m_streamPosition = 0;
    bool m_streamInSecondBuffer = false;
    std::map<std::string, Question, std::less<>> m_questions;
    std::vector<PostedLine> m_recentLines; ///< of this call, since the last device cycle before the last of them
    std::optional<AskedParameter> m_lastQuestion;
    std::vector<bool> m_askedForProgram; ///< by block: the module asked for its program selection
    std::vector<bool> m_placed;          ///< by image block
    bool m_placing = false;
};

} // namespace sim
