#pragma once

#include "sim/NandArray.h"
#include "sim/Time.h"
#include "sim/Violations.h"

namespace sim {

class NandDevice;

enum NandCommand : u8 {
    kCmdRead = 0x00,
    kCmdProgramConfirm = 0x10,
    kCmdReadConfirm = 0x30,
    kCmdReadSpare = 0x50,
    kCmdErase = 0x60,
    kCmdReadStatus = 0x70,
    kCmdProgram = 0x80,
    kCmdReadId = 0x90,
    kCmdEraseConfirm = 0xD0,
    kCmdReset = 0xFF,
};

constexpr u8 kStatusFailed = 0x01;
constexpr u8 kStatusWritable = 0x80;

/// The command state machine of one die. It sees only the cycles made while its chip enable is low.
class Die {
public:
    Die(NandDevice& device, const DieDescription& description, u32 firstBlock);

    void Command(u8 command, Time now);
    void Address(u8 byte, Time now);
    void Write(u16 word, Time now);
    u16 Read(Time now);

    // Many data cycles at once

    /// How many bytes the program command that is being given still takes.
    std::size_t Room() const { return m_state == State::DataIn ? m_input.size() - m_column : 0; }
    /// At most Room() bytes.
    void Write(std::span<const u8> bytes);
    /// The page data that the next read cycles deliver, if that is what they deliver.
    std::span<const u8> Output(Time now) const;
    void Skip(std::size_t bytes) { m_column += bytes; }

    PIN_NAME_E ChipEnable() const { return m_description.ce; }
    /// When the ready/busy pin goes high.
    Time ReadyAt() const { return m_readyAt; }
    void LosePower();

private:
    enum class State { Idle, IdAddress, IdOut, ReadAddress, DataOut, ProgramAddress, DataIn, EraseAddress, Status };

    bool TakeOtpCommand(u8 command, Time now);
    void Expect(State state);
    u32 ColumnCycles() const;
    bool AddressComplete() const;
    void DecodeAddress();
    void ConfirmRead(Time now);
    void LoadPage(Time now);
    void ProgramPage(Time now);
    void EraseBlock(Time now);
    u16 NextId();
    u8 Status(Time now) const;
    bool InOtpArea() const;
    u64 OtpOffset() const;

    NandDevice& m_device;
    const Chip& m_chip;
    DieDescription m_description;
    u32 m_firstBlock;

    State m_state = State::Idle;
    Time m_readyAt = 0;
    bool m_failed = false;
    bool m_fromSpare = false;
    std::size_t m_otpEntryCommands = 0;
    u32 m_addressCycles = 0;
    u64 m_address = 0;
    std::optional<u32> m_block; ///< none: the row lies outside the device
    u32 m_page = 0;
    std::size_t m_column = 0; ///< in bytes; in an ID read, in words
    SharedPage m_output;
    std::vector<u8> m_input;
};

/// A NAND device: its cells, and the dies through which the bus reaches them.
class NandDevice : public NandArray {
public:
    explicit NandDevice(Chip chip = {}, const Specimen& specimen = {});
    NandDevice(const NandDevice&) = delete;
    NandDevice& operator=(const NandDevice&) = delete;

    const Chip& Type() const { return m_chip; }
    std::span<Die> Dies() { return m_dies; }
    void SetPower(bool on);
    void SetWriteProtected(bool on) { m_writeProtected = on; }

    Violations violations;

private:
    friend class Die;

    Chip m_chip;
    std::vector<u16> m_id;
    std::vector<Die> m_dies;
    bool m_writeProtected = false;
};

} // namespace sim
