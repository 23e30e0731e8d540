/*
 * Checks the simulated NAND device at the level of single command, address and data cycles. Probe
 * holds a device, one of its dies and a clock of its own; its methods return the probe, so a test
 * reads as a chain of cycles. Time passes only in Wait, which means that a program, erase or page
 * read leaves the die busy until the test waits. Protocol errors don't stop a test but gather in
 * the device's violations, which the tests compare with what they expect.
 */
#include "tests/support/Job.h"

using namespace sim;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// With 16 pages a block, the high digit of a row byte is the block and the low digit the page:
// 0x13 is page 3 of block 1.
constexpr Geometry kTiny = {.blocks = 8, .pagesPerBlock = 16};
// Bit 7 is set while writing is allowed, bit 6 when the die is ready, and bit 0 after a failure. A
// write-protected, idle die therefore answers 0x40.
constexpr u16 kPassed = 0xC0, kFailed = 0xC1, kBusy = 0x80;

/// Drives one die by hand.
struct Probe {
    explicit Probe(Chip chip = {kTiny}, const Specimen& specimen = {}) : device(std::move(chip), specimen) {}

    Probe& Command(u8 command, std::initializer_list<u8> address = {})
    {
        die->Command(command, now);
        for (u8 byte : address)
            die->Address(byte, now);
        return *this;
    }

    Probe& Data(std::initializer_list<u16> words)
    {
        for (u16 word : words)
            die->Write(word, now);
        return *this;
    }

    // The default is the longest of the three busy times, so it also outlasts a program or a page
    // read.
    Probe& Wait(Time span = kEraseTime)
    {
        now += span;
        return *this;
    }

    u16 Read() { return die->Read(now); }
    // The die goes on giving its status after this; command 0x00 brings the page data back.
    u16 Status() { return Command(0x70).Read(); }
    // Starts at column 0 and returns with the die still busy. The row is a single byte, enough for
    // the 128 rows of the tiny device.
    Probe& Program(u8 row, std::initializer_list<u16> words)
    {
        return Command(0x80, {0, 0, row, 0}).Data(words).Command(0x10);
    }
    Probe& Erase(u8 row) { return Command(0x60, {row, 0}).Command(0xD0); }
    Probe& Open(u8 row) { return Command(0x00, {0, 0, row, 0}).Command(0x30); }

    NandDevice device;
    // Points into the device above, which must be declared first, since members are initialised in
    // that order. A test may point it at another die.
    Die* die = &device.Dies()[0];
    Time now = 0;
};

TEST(Device, ProgrammingOnlyClearsBitsAndErasingSetsThemAgain)
{
    Probe probe;
    // The second pass can only clear bits: 0x0F and 0x3C leave 0x0C. The second byte gets no new
    // data and stays 0x55.
    probe.Program(0x13, {0x0F, 0x55}).Wait().Program(0x13, {0x3C}).Wait();
    EXPECT_THAT(probe.device.Page(1, 3), StartsWithBytes("\x0C\x55\xFF"));
    EXPECT_EQ(probe.Open(0x13).Wait().Read(), 0x0C);

    probe.device.SetWriteProtected(true);
    EXPECT_EQ(probe.Erase(0x10).Wait().Status(), 0x40);
    probe.Program(0x14, {0x00}).Wait();
    EXPECT_FALSE(probe.device.IsErased(1, 3));
    EXPECT_TRUE(probe.device.IsErased(1, 4));

    probe.device.SetWriteProtected(false);
    EXPECT_EQ(probe.Erase(0x10).Wait().Status(), kPassed);
    EXPECT_TRUE(probe.device.IsErased(1));
    EXPECT_EQ(probe.device.violations.Count(), 0u);
}

TEST(Device, IsBusyForTheTimesOfItsDataSheet)
{
    Probe probe;
    const auto busyFor = [&](u32 microseconds) {
        // One nanosecond short of the time the die must still be busy, and with that nanosecond
        // added it must be done. Asking for the status costs no time itself.
        return probe.Wait(microseconds * 1000 - 1).Status() == kBusy && probe.Wait(1).Status() == kPassed;
    };
    probe.Open(0);
    EXPECT_TRUE(busyFor(25));
    probe.Program(0, {0});
    EXPECT_TRUE(busyFor(200));
    probe.Erase(0);
    EXPECT_TRUE(busyFor(2000));
}

TEST(Device, ShowsItsDefects)
{
    Probe probe(
        {kTiny},
        {.badBlocks = {1},
         .faults = {{Fault::Program, 2, 1}, {Fault::Erase, 2}, {Fault::Flip, 3, 0, 1, 0x03}, {Fault::Hang, 4, 0}}});
    EXPECT_EQ(probe.Erase(0x10).Wait().Status(), kFailed);
    // A reset clears the failure bit left by the erase.
    EXPECT_EQ(probe.Command(0xFF).Wait().Status(), kPassed);
    EXPECT_EQ(probe.Program(0x10, {0x12}).Wait().Status(), kFailed);
    EXPECT_EQ(probe.Open(0x15).Wait().Read(), 0x00);

    EXPECT_EQ(probe.Program(0x21, {0x12}).Wait().Status(), kFailed);
    EXPECT_EQ(probe.Program(0x22, {0x12}).Wait().Status(), kPassed);
    EXPECT_EQ(probe.Erase(0x20).Wait().Status(), kFailed);
    // The failed program left page 1 blank, and the failed erase left the data in page 2.
    EXPECT_TRUE(probe.device.IsErased(2, 1));
    EXPECT_FALSE(probe.device.IsErased(2, 2));

    EXPECT_EQ(probe.Open(0x30).Wait().Read(), 0xFF);
    // The flip applies to byte 1 only: 0xFF with the two low bits inverted is 0xFC.
    EXPECT_EQ(probe.Read(), 0xFC);

    // A hung die stays busy even through a reset and a further wait.
    EXPECT_EQ(probe.Program(0x40, {0}).Wait().Command(0xFF).Wait().Status(), kBusy);
    EXPECT_EQ(probe.device.violations.Count(), 0u);
}

TEST(Device, CountsWhatNoCommandAllows)
{
    // Each case must raise exactly one violation and leave the device blank. Row 0x80 in the first
    // would be block 8, one past the last.
    const std::pair<const char*, void (*)(Probe&)> cases[] = {
        {"outside the device", [](Probe& p) { p.Program(0x80, {0}); }},
        {"command 0x80 while busy", [](Probe& p) { p.Erase(0).Command(0x80); }},
        {"read cycle while busy", [](Probe& p) { p.Open(0).Read(); }},
        {"address cycle", [](Probe& p) { p.Command(0x70, {1}); }},
        {"address cycle",
         [](Probe& p) {
             // An erase takes two row bytes, so the third address cycle is the wrong one.
             p.Command(0x60, {0, 0, 0});
         }},
        {"data cycle",
         [](Probe& p) {
             // One address byte short of the four that a program needs before its data.
             p.Command(0x80, {0, 0, 0}).Data({1});
         }},
        {"data cycle",
         [](Probe& p) {
             // Column 0x083F is 2111, the last of the page, so the second word has no place.
             p.Command(0x80, {0x3F, 0x08, 0, 0}).Data({1, 2});
         }},
        {"read cycle",
         [](Probe& p) {
             // Without the confirming 0x30 no page has been loaded.
             p.Command(0x00, {0, 0, 0, 0}).Read();
         }},
        {"without its address",
         [](Probe& p) {
             p.Command(0x00, {0, 0}).Command(0x30);
         }},
        {"command 0x10", [](Probe& p) { p.Command(0x10); }},
        {"command 0xD0", [](Probe& p) { p.Command(0x60, {0}).Command(0xD0); }},
        {"command 0x50", [](Probe& p) { p.Command(0x50); }},
    };
    for (const auto& [text, misuse] : cases) {
        Probe probe;
        misuse(probe);
        EXPECT_THAT(probe.device.violations.Descriptions(), ElementsAre(HasSubstr(text)));
        EXPECT_EQ(probe.device.Listing(), "");
    }
}

TEST(Device, PutsUpWithTheOddThingsThatTheModuleIsMeantToSend)
{
    Probe probe({kTiny}, {.marks = {{0, 1, 0, 0x11}, {0, 1, 1, 0x22}}});
    // A status request between the address and the read is allowed once 0x00 has switched the
    // output back, although no 0x30 was sent.
    probe.Command(0x00, {0, 0, 0, 0}).Command(0x70).Command(0x00).Read();
    probe.Open(1).Data({0xFF}).Wait().Status();
    // A confirm without a new address loads nothing: the die isn't busy, and the column has not
    // moved.
    EXPECT_EQ(probe.Command(0x00).Command(0x30).Read(), 0x11);
    probe.Status();
    // The status read in between does not use up a column, so the next byte follows.
    EXPECT_EQ(probe.Command(0x00).Read(), 0x22);
    EXPECT_THAT(probe.device.violations.Descriptions(), IsEmpty());
}

TEST(Device, CountsColumnsInWordsAndReachesASmallPagesSpareAreaByItsOwnCommand)
{
    Probe probe({.geometry = kWideSmallPageDevice, .confirmsReads = false, .columnCycles = 1});
    probe.device.Plant(Mark{1, 2, 512 + 6, 0x12});
    // Row 34 is page 2 of block 1 at 32 pages a block, and word 3 of the spare area begins at byte
    // 512 + 6. The read has no confirm, so the die is busy right after the address.
    probe.Command(0x50, {3, 34, 0}).Wait().Status();
    EXPECT_EQ(probe.Command(0x50).Read(), 0x12FF);
    // The program goes to the main area despite the 0x50 before it; word 1 covers bytes 2 and 3.
    probe.Command(0x80, {1, 0, 0}).Data({0xABCD}).Command(0x10);
    EXPECT_THAT(probe.device.Page(0, 0), StartsWithBytes("\xFF\xFF\xAB\xCD\xFF"));
    EXPECT_EQ(probe.device.violations.Count(), 0u);
}

TEST(Device, GivesEachDieItsOwnBlocksAndId)
{
    for (bool fromDie : {false, true}) {
        Probe probe({.geometry = kTiny,
                     .extraIds = {0x95},
                     .dies = {{0xF1, PIN_LEGACY_CE, 4}, {0xDA, PIN_NAME_E{9}, 4}},
                     .rowsCountFromDie = fromDie});
        probe.die = &probe.device.Dies()[1];
        probe.Command(0x90, {0});
        // Braced initialisers are evaluated from left to right, so the three ID bytes arrive in
        // order.
        EXPECT_THAT((std::array{probe.Read(), probe.Read(), probe.Read()}), ElementsAre(0x20, 0xDA, 0x95));
        // Block 1 of the second die is block 5 of the device. Block 6 exceeds the die's four if
        // rows count from the die, and is a violation; otherwise it is block 6 of the device.
        probe.Program(0x10, {0}).Wait().Program(0x60, {0});
        EXPECT_FALSE(probe.device.IsErased(5));
        EXPECT_EQ(probe.device.IsErased(6), fromDie);
        EXPECT_EQ(probe.device.violations.Count(), fromDie ? 1u : 0u);
    }
}

TEST(Device, KeepsItsOtpAreaApartUntilAReset)
{
    Probe probe({.geometry = kTiny, .otp = {{0x29, 0x17}, 0x30, 0x10}});
    // Column 2111 is the last of page 2. In the OTP area the second word runs on into page 3,
    // without a violation, and reading row 3 finds it there.
    probe.Command(0x29).Command(0x17).Command(0x80, {0x3F, 0x08, 2, 0}).Data({1, 2}).Command(0x10).Wait();
    EXPECT_THAT(probe.device.Otp(0, 2, 2114), HasBytesAt(2111, "\x01\x02\xFF"));
    EXPECT_EQ(probe.Open(3).Wait().Read(), 2);
    EXPECT_EQ(probe.Command(0xFF).Wait().Open(3).Wait().Read(), 0xFF);
    EXPECT_TRUE(probe.device.IsErased(0));
    EXPECT_EQ(probe.device.violations.Count(), 0u);
}

TEST(Device, ListsTheProgrammedPagesOfItsGoodBlocks)
{
    NandDevice device({{.blocks = 16, .mainWords = 8, .spareWords = 1}}, {.badBlocks = {3}});
    // Main and spare area make nine bytes, so the text fills the page exactly and the checksum
    // covers nothing else. The page holding only 0xFF is not listed.
    device.SetPage(12, 10, BytesOf("123456789"));
    device.SetPage(2, 0, BytesOf("\xFF"));
    EXPECT_EQ(device.Listing(), "12 10 cbf43926\n"); // the check value of CRC-32
}

} // namespace
