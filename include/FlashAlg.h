#pragma once

#include "host/Errors.h"
#include "host/QLAlgorithm.h"

/// Adds the flash operations. Each raises error 33 until an algorithm overrides it.
class FlashAlg : public QLAlgorithm {
public:
    FlashAlg(DEVPARMS* parms, const DEVPINS* pins, const DEVSECTORS* sectors,
             ALGO_TYPE_E type = AlgorithmTypes::ALGO_FLASH)
        : QLAlgorithm(parms, pins, type, PROG_API_FLASH), m_sectors(sectors)
    {}
    ~FlashAlg() = default;

    void ProgApiPtrSet(ProgAPI* host) override
    {
        QLAlgorithm::ProgApiPtrSet(host);
        m_host = static_cast<FlashProgAPI*>(host);
    }
    void PowerUp() override { Unsupported(0); }
    void PowerDown() override { Unsupported(0); }

    virtual bool IDCheck() { return Unsupported(false); }
    virtual Result BlankCheck() { return Unsupported(kNoResult); }
    virtual Result Erase() { return Unsupported(kNoResult); }
    virtual Result Program() { return Unsupported(kNoResult); }
    virtual Result Protect() { return Unsupported(kNoResult); }
    virtual Result Verify() { return Unsupported(kNoResult); }
    virtual const DEVSECTORS* GetDevSectors() { return m_sectors; }
    virtual u32 GetNumSectors() { return m_parms->sectors; }
    virtual Result Read() { return Unsupported(kNoResult); }
    virtual int Function1(void*, int) { return Unsupported(0); }
    virtual int Function2(void*, int) { return Unsupported(0); }
    virtual int Function3(void*, int) { return Unsupported(0); }
    virtual int Op1(void*, int) { return Unsupported(0); }
    virtual int Op2(void*, int) { return Unsupported(0); }
    virtual int Op3(void*, int) { return Unsupported(0); }
    virtual int EraseBlock(int) { return Unsupported(0); }
    virtual int ProgramBlock(int) { return Unsupported(0); }
    virtual int ProtectBlock(int) { return Unsupported(0); }

protected:
    static constexpr Result kNoResult = Result::AddressFailed;

    /// Raises error 33; `answer` is for a host whose error operation returns. Before the host has been handed over,
    /// the error goes to the debug channel.
    template <typename Answer>
    Answer Unsupported(Answer answer, Where where = {"include\\FlashAlg"})
    {
        ExcErrorMsg(static_cast<u32>(Error::NotSupported), where.line, where.file, nullptr);
        return answer;
    }

    FlashProgAPI* m_host = nullptr;
    const DEVSECTORS* m_sectors;
};

/// Algorithms of types 3 and 4, which other modules have, end their virtual table with their destructor.
class SelfDestroyingAlg : public FlashAlg {
public:
    static constexpr int kAndFree = 2;
    virtual void Destroy(int how) = 0;
};
