/*
 * Implements the part that all algorithms share: keeping the host pointer, fetching board
 * addresses, switching the supplies and destroying an object by its type number. ProgApiPtrSet has
 * to come first, because Initialize does nothing without a host and the supply calls go through
 * the same pointer.
 */
#include "host/QLAlgorithm.h"

#include "host/LM_Phapi.h"
#include "include/FlashAlg64.h"

namespace {

void SetSupplies(ProgAPI* api, u16 supply1, u16 supply2, u16 supply3)
{
    auto* host = static_cast<FlashProgAPI*>(api);
    host->Supply1Set(supply1, true);
    host->Supply2Set(supply2, true);
    host->Supply3Set(supply3, true);
}

} // namespace

QLAlgorithm::QLAlgorithm(DEVPARMS* parms, const DEVPINS* pins, ALGO_TYPE_E type, PROG_API_TYPE_E apiType)
    : m_parms(parms), m_pins(pins), m_typeWord(type), m_apiType(apiType)
{
    dbgprintf("QLAlgorithm Constructed\n");
}

void QLAlgorithm::ProgApiPtrSet(ProgAPI* host)
{
    m_progApi = host;
    if (APITypeGet() == PROG_API_FLASH)
        LM_Phapi::LMRegisterAPI(static_cast<FlashProgAPI*>(host));
}

void QLAlgorithm::Initialize()
{
    auto* host = static_cast<FlashProgAPI*>(m_progApi);
    if (!host)
        return;
    // All three entries get the same pair of addresses.
    for (auto& port : m_ports)
        port = {host->BaseAddrGet(), host->GangSktBaseAddrGet()};
    m_compareData = host->CompareDataAddrGet();
    m_compareMask = host->CompareMaskAddrGet();
    dbgprintf("QLAlgorithm Initialized\n");
}

void QLAlgorithm::PowerUp()
{
    SetSupplies(m_progApi, m_parms->supply1, m_parms->supply2, m_parms->supply3);
}

void QLAlgorithm::PowerDown()
{
    // Power-down is a setting of 0 on each supply, made by the same calls as power-up.
    SetSupplies(m_progApi, 0, 0, 0);
}

void QLAlgorithm::AlgorithmDestruct(QLAlgorithm* algorithm)
{
    if (!algorithm)
        return;
    // The destructor of QLAlgorithm is protected and not virtual, so the type number has to tell
    // which class to cast to. A new type needs a case here that matches its real class.
    switch (algorithm->AlgoTypeGet()) {
    case 3:
    case 4:
        static_cast<SelfDestroyingAlg*>(algorithm)->Destroy(SelfDestroyingAlg::kAndFree);
        break;
    case AlgorithmTypes::ALGO_IMAGE_PAGING:
    case 8:
    case 9:
        if (algorithm->m_typeWord & kInPrivateHeap) {
            dbgprintf("QLAlg Destruct: manual delete from LM_Phapi buffer\n");
            // FlashAlg64 has another base in front of QLAlgorithm, so the cast moves the pointer
            // back to the start of the whole object. The memory did not come from the global heap,
            // hence the separate destructor call and release.
            auto* whole = static_cast<FlashAlg64*>(algorithm);
            whole->~FlashAlg64();
            LM_Phapi::AlignedBufFree(whole);
            break;
        }
        [[fallthrough]];
    case 6:
        delete static_cast<FlashAlg64*>(algorithm);
        break;
    }
}
