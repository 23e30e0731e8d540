#pragma once

#include "sim/Host.h"
#include "sim/Kernel.h"
#include "sim/ModuleTables.h"

namespace sim {

/// Where a read puts what it reads, whole pages with their spare areas. From then on it is the job's image.
class ReadArea {
public:
    virtual ~ReadArea() = default;
    /// `bytes` of 0xFF. Throws std::runtime_error where it cannot hold them, which fails the read.
    virtual ImageData Erased(u64 bytes) = 0;
    /// What the read has put there so far need not stay in memory.
    virtual void Release() = 0;
};

/// A whole programmer: kernel, board, devices and host, and the module in their midst.
///
///     Programmer programmer(std::move(description));
///     programmer.Device(0)->SetPage(...);       // what the devices hold beforehand
///     JobReport report = programmer.RunJob();
///     programmer.Device(0)->Listing();
///
/// There is one module, so loading it here unloads it from any other programmer.
class Programmer {
public:
    /// Puts a new device into each socket that the description fills. A bad block, mark or fault outside the device
    /// throws std::out_of_range.
    explicit Programmer(JobDescription job);
    Programmer(const Programmer&) = delete;
    Programmer& operator=(const Programmer&) = delete;
    ~Programmer();

    /// Load, Initialize, RunPowerCycle, Unload.
    JobReport RunJob();

    // Step by step. A step answers false after a fatal error, which is then in the report.

    /// Loads a fresh module and shakes hands with it; the report and the block selection start afresh.
    bool Load();
    bool Initialize();
    /// Begins a job on the devices that are in the sockets now: the report keeps only its texts and violations.
    bool PowerUp();
    /// Also false for a result other than 0.
    bool Run(Operation operation);
    bool PowerDown();
    /// PowerUp, the description's operations up to the first that fails or after which `goOn` says no, PowerDown.
    /// After a fatal error the module is not called again, and the host cuts the supplies itself.
    void RunPowerCycle();
    /// Signal 4, and the search for leaks.
    void Unload();
    bool IsLoaded() const { return m_algorithm != nullptr; }
    JobReport Report();
    /// Empties the event log and the debug text, and forgets the violations.
    void ClearLogs();

    /// NULL for an empty socket.
    NandDevice* Device(int dut) { return m_board.Sockets().Device(dut); }
    /// Swaps the socket's device; NULL empties it.
    void Insert(int dut, std::shared_ptr<NandDevice> device);
    /// Swaps it for a new one of the job's type.
    void InsertNew(int dut, const Specimen& specimen = {});
    /// Has the host take an empty socket for a filled one.
    void PretendFilled(int dut);

    void SetImage(ImageData image) { m_host.SetImage(std::move(image)); }
    /// From now on a read puts what it reads there; NULL: into memory.
    void ReadInto(ReadArea* area) { m_readArea = area ? area : &m_inMemory; }
    /// After a read, what was read: the area read, laid out as the description's `spareInImage` says.
    std::vector<u8> ReadBack();

    /// Without its image. The device type and the controller are fixed; all else may be changed between steps.
    JobDescription& Description() { return m_job; }
    Host& TheHost() { return m_host; }
    Board& TheBoard() { return m_board; }
    Kernel& TheKernel() { return m_kernel; }
    /// NULL unless the module is loaded.
    FlashAlg64* Algorithm() const { return m_algorithm; }

    /// Asked after each operation that passed whether the job may go on. A job that it ends is still powered down, and
    /// its report does not say why: that is the caller's to tell. None: it always may.
    std::function<bool()> goOn;

private:
    using WindowOperation = Result (AlgImagePaging::*)(ImagePageInfo&);

    bool Guarded(const std::function<void()>& step);
    FlashAlg64& Loaded() const;
    u8 FilledDuts();
    void BeginJob();
    Result Perform(Operation operation);
    Result Program();
    Result Read();
    Result Verify();
    Result Walk(WindowOperation operation, u32 blocks);
    Result Stream(WindowOperation operation, u32 blocks);
    Result WalkOrStream(WindowOperation operation, u32 blocks);
    bool CanStream();
    u32 WindowBlocks() const;
    u32 BlocksToRead() const;
    /// The description's parameters, in its `parameterOrder`.
    std::vector<std::string> ParameterNames() const;

    JobDescription m_job;
    ModuleTables m_tables;
    Board m_board;
    Kernel m_kernel;
    Host m_host;
    FlashAlg64* m_algorithm = nullptr;
    u8 m_pretendedDuts = 0;
    std::optional<Operation> m_lastTransfer; ///< the last program or read since power-up
    std::optional<HostError> m_error;
    std::vector<OperationReport> m_operations;
    std::vector<u32> m_unplacedBlocks;
    std::vector<std::string> m_leaks;
    struct InMemory : ReadArea {
        ImageData Erased(u64 bytes) override;
        void Release() override {}
    } m_inMemory;
    ReadArea* m_readArea = &m_inMemory;
};

} // namespace sim
