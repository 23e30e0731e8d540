/*
 * Runs the module's main function as a process of the simulated kernel and talks to it by signals.
 * Send queues a request with the host's address in it, and Answers polls until no signal is left,
 * noting the numbers and the algorithm that a hand-shake answer carries. The last two tests call
 * the algorithm's functions directly, without that exchange.
 */
#include "host/LoadModule.h"
#include "device/Device.h"
#include "tests/support/Rig.h"

using namespace testing;

namespace {

struct LoadModule : Test, Rig {
    void Send(u32 number)
    {
        kernel::Signal* signal = kernel::alloc(sizeof(HostSignal), number);
        static_cast<HostSignal*>(signal)->host = &host;
        kernel::send(&signal, sim::Kernel::kMainProcess);
    }

    /// The numbers of the signals that have come back.
    std::vector<u32> Answers()
    {
        std::vector<u32> numbers;
        while (kernel::Signal* signal = kernel.Poll()) {
            numbers.push_back(signal->number);
            // The answer has the number of its request. The pointer must be copied out before the
            // buffer that carries it is freed.
            if (signal->number == kSignalHandShake)
                algorithm = static_cast<AlgorithmSignal*>(signal)->algorithm;
            kernel::free_buf(&signal);
        }
        return numbers;
    }

    QLAlgorithm* algorithm = nullptr;
};

TEST_F(LoadModule, ServesTheDeviceFromHandShakeToShutDown)
{
    kernel.Start(lm_alg_main);
    Send(kSignalHandShake);
    ASSERT_THAT(Answers(), ElementsAre(3));
    ASSERT_EQ(algorithm->AlgoTypeGet(), 5u);
    auto* flash = static_cast<FlashAlg64*>(algorithm);
    // The end of a sector is inclusive: 1024 blocks of 64 pages of 2112 bytes are 0x08400000
    // bytes.
    EXPECT_EQ(flash->GetDevSectors()[flash->GetNumSectors() - 1].last, 0x083FFFFFu);
    EXPECT_EQ(flash->GetDevPins()[44 - 1].signal, 0x27u);
    EXPECT_EQ(ErrorOf([&] { flash->Function1(nullptr, 0); }), "33");

    Send(kSignalHandShake);
    EXPECT_THAT(Answers(), IsEmpty());
    EXPECT_THAT(kernel.debugText, EndsWith("Received unknown signal\n"));

    Send(kSignalShutDown);
    // A repeated shut down is answered too, although the first one has already released
    // everything.
    Send(kSignalShutDown);
    EXPECT_THAT(Answers(), ElementsAre(4, 4));
    EXPECT_EQ(LM_Phapi::HeapBytesHeld(), 0u);
    EXPECT_EQ(kernel.BuffersHeld(), 0u);
}

TEST_F(LoadModule, AnEarlyShutDownWaitsForTheHandShake)
{
    kernel.Start(lm_alg_main);
    // This request is kept until the hand-shake has been served, so the answers come as 3 and 4
    // although 4 was asked for first.
    Send(kSignalShutDown);
    EXPECT_THAT(Answers(), IsEmpty());
    Send(kSignalHandShake);
    EXPECT_THAT(Answers(), ElementsAre(3, 4));
}

TEST_F(LoadModule, WithoutAnAlgorithmOnlyShutDownIsAnswered)
{
    // The failure to create an algorithm does not end the process: the hand-shake goes unanswered,
    // the shut down does not.
    kernel.Start([] { LmAlgInit([]() -> QLAlgorithm* { Fail(Error::Configuration); }); });
    Send(kSignalHandShake);
    Send(kSignalShutDown);
    EXPECT_THAT(Answers(), ElementsAre(4));
    EXPECT_THAT(kernel.debugText, HasSubstr("Unable to create algorithm"));
}

TEST_F(LoadModule, AnAlgorithmReleasesItsOwnHeapBlockAndNoOther)
{
    // The heap gives back a block even for a null pointer, so one release too many would take this
    // block and the final count would miss its 4 bytes.
    LM_Phapi::AlignedBufGet(4);
    const DeviceDefinition device = ServedDevice();
    for (QLAlgorithm* made : {AlgoCreate(), static_cast<QLAlgorithm*>(new FlashAlg64(device.parms, nullptr, nullptr))})
        QLAlgorithm::AlgorithmDestruct(made);
    QLAlgorithm::AlgorithmDestruct(nullptr);
    EXPECT_EQ(LM_Phapi::HeapBytesHeld(), 4u);
}

TEST_F(LoadModule, AnOperationAskedBeforeTheHandOverIsRefusedOnTheDebugChannel)
{
    FlashAlg64 bare(ServedDevice().parms, nullptr, nullptr);
    EXPECT_EQ(bare.Erase(), Result::AddressFailed);
    EXPECT_FALSE(bare.IDCheck());
    EXPECT_THAT(kernel.debugText, HasSubstr("Error at include\\FlashAlg64 line "));
}

} // namespace
