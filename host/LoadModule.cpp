/*
 * Runs a module's main process: it makes the algorithm through a callback, swaps pointers with the
 * host and then answers signals in an endless loop. Creation comes before the handshake, so the
 * host's first signal is taken only when there is an algorithm to hand back. If creation fails the
 * handshake is skipped, but the loop still runs.
 */
#include "host/LoadModule.h"

#include "host/Errors.h"

using kernel::Signal;

namespace {

constexpr u32 kOnlyHandShake[] = {1, kSignalHandShake};
constexpr u32 kAnySignal[] = {0};

QLAlgorithm* TryToCreate(QLAlgorithm* (*create)())
{
    try {
        return create();
    } catch (const FatalError&) {
        // There is no host yet that could take the error; it has been printed.
        return nullptr;
    }
}

void ShakeHands(QLAlgorithm* algorithm)
{
    Signal* request = kernel::receive(kOnlyHandShake);
    dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
    algorithm->ProgApiPtrSet(static_cast<HostSignal*>(request)->host);

    Signal* answer = kernel::alloc(sizeof(AlgorithmSignal), kSignalHandShake);
    static_cast<AlgorithmSignal*>(answer)->algorithm = algorithm;
    // The reply's address is read from the request, so the request may be freed only after this
    // send.
    kernel::send(&answer, kernel::sender(&request));
    dbgprintf("LmAlgInit():  Sent ptr to QLAlgorithm.\n");
    kernel::free_buf(&request);
}

} // namespace

void LmAlgInit(QLAlgorithm* (*create)())
{
    QLAlgorithm* algorithm = TryToCreate(create);
    if (algorithm)
        ShakeHands(algorithm);
    else
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");

    for (;;) {
        Signal* request = kernel::receive(kAnySignal);
        if (request->number == kSignalShutDown) {
            // The pointer is null after a failed creation or an earlier shutdown.
            // AlgorithmDestruct then returns at once, so a repeated shutdown still gets its answer
            // and nothing is destroyed twice.
            QLAlgorithm::AlgorithmDestruct(algorithm);
            algorithm = nullptr;
            Signal* answer = kernel::alloc(sizeof(Signal), kSignalShutDown);
            kernel::send(&answer, kernel::sender(&request));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        kernel::free_buf(&request);
    }
}
