#pragma once

#include "host/DeviceTables.h"
#include "host/FlashProgAPI.h"

/// What the host holds of a device algorithm. The order of the virtual operations is the host's interface.
class QLAlgorithm {
public:
    QLAlgorithm(DEVPARMS* parms, const DEVPINS* pins, ALGO_TYPE_E type = AlgorithmTypes::ALGO_PLAIN,
                PROG_API_TYPE_E apiType = PROG_API_DEFAULT);
    QLAlgorithm(const QLAlgorithm&) = delete;
    QLAlgorithm& operator=(const QLAlgorithm&) = delete;

    virtual void ProgApiPtrSet(ProgAPI* host);
    virtual void Initialize();
    virtual DEVPARMS* GetDevParms() { return m_parms; }
    virtual const DEVPINS* GetDevPins() { return m_pins; }
    virtual u32 AlgoTypeGet() { return m_typeWord; }
    virtual PROG_API_TYPE_E APITypeGet() { return m_apiType; }
    virtual void PowerUp();
    virtual void PowerDown();

    /// Destroys an algorithm in the way that its type asks for, and gives its memory back.
    static void AlgorithmDestruct(QLAlgorithm* algorithm);

protected:
    /// In the type word: the object lives in the bridge's private heap.
    static constexpr u32 kInPrivateHeap = 0x80000000;

    ~QLAlgorithm() = default;

    ProgAPI* m_progApi = nullptr;
    DEVPARMS* m_parms;
    const DEVPINS* m_pins;
    u32 m_typeWord;
    PROG_API_TYPE_E m_apiType;
    struct {
        BoardAddress bus, gangPort;
    } m_ports[3] = {};
    BoardAddress m_compareData = 0;
    BoardAddress m_compareMask = 0;
};
