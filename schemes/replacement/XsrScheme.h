#pragma once

#include "schemes/replacement/ReplacementScheme.h"

/// Prepares devices for the XSR translation layer.
///
///     | UBA: locked area | unlocked area | low PCBs, replacements ->    <- replacements, top PCBs |
///                                        ^ RBA start
///
/// The PCB blocks are the lowest and the highest good blocks of the RBA. They are the logical blocks that follow the
/// image's data, numbered by "PCB index": the low ones upwards, then the top ones downwards. The last two low ones are
/// the UPCBs, which hold the map of the unlocked area's replacements; the first top one is the LPCB, with that of the
/// locked area.
///
/// At power-up each socket gets one page of each kind of control structure. The pages of the PCB blocks are put
/// together from these.
class XsrScheme : public ReplacementScheme {
public:
    void BlockNumTranslate(u32 logical, u32* physical) override;
    u32 NumBlocksProgGet() override { return m_dataBlocks + PcbCount(); }
    u32 NumBlocksReadGet() override { return m_dataBlocks; }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** data, ImagePageInfo& image) override;
    int BadBlocksReadNotify() override;

    /// Builds every socket's kind pages, and rejects the sockets whose maps do not fit. Nonzero: stop.
    virtual int PCBBufferGenerate();
    /// Chooses every socket's PCB blocks and replacements.
    virtual int CalculateReplacementBlks();

protected:
    enum Kind : u8 {
        kUnlockedHeader = 0, ///< of the first UPCB; names the second
        kPartitions = 1,
        kLockedHeader = 2,
        kUBMP = 3,
        kLBMP = 4,
        kSecondHeader = 5, ///< of the second UPCB; names the first
        kEPIA = 6,
        // These two have no kind page.
        kBlank,
        kFromImage,
    };

    /// How a 512-word page is filled on a 16-bit bus.
    enum class WidePage {
        NoSpare,  ///< one sector, and an erased spare area
        AsOn8Bit, ///< one sector and its chunk
        Doubled,  ///< the sector twice, each with a flag but no code
    };

    struct Layout {
        u32 lowPcbs;
        u32 topPcbs;
        u32 lockedHeaderNames; ///< a PCB index
        Kind lastKind;
        WidePage widePage;
        u32 mapSectors = 1;
        u32 bootBlocks = 0; ///< the first blocks of the device, whose bad blocks are not replaced
    };

    /// A piece of a kind page that begins a sector; the rest of that sector is erased.
    struct Sector {
        Kind kind = kBlank;
        u32 offset = 0;
        u32 bytes = kSectorBytes;
    };

    /// A PCB block begins with four sectors, each stored twice in a row. Pages of 512 words have no room for the last.
    enum { kHeaderSlot, kInfoSlot, kMapSlot, kMapSequelSlot, kSlots };
    using PcbContents = std::array<Sector, kSlots>;

    static constexpr u32 kSmallPageWords = 512;
    static constexpr u32 kChunkBytes = 16;    ///< the spare bytes that belong to one sector
    static constexpr u32 kChunkEccOffset = 8; ///< on large pages

    XsrScheme(const BB_SCHEME_PARAMS& params, const Layout& layout) : ReplacementScheme(params), m_layout(layout) {}

    // The steps of Initialize, in their order.

    /// Sets the bad-block limit, initialises the base class, takes the buffers and reads the RBA's parameters.
    void InitializeReserve();
    void ReadUbaStart();
    void LogUnlockedArea() const;
    /// Checks the areas against the device and each other, and counts the data blocks.
    void CheckAreas();
    /// Selects as many logical blocks as there are PCBs, in both maps.
    void SelectPcbs(u32 first) const;

    // The steps of CheckAreas, for a scheme that has rules of its own.

    void CheckAreasFit() const;
    void CheckUnlockedArea() const;
    void CountDataBlocks();

    // What a scheme may do differently.

    virtual void AllocateKindPages();
    virtual Bytes KindPage(int dut, Kind kind) const { return m_kindPages.Page(dut, kind); }
    /// Writes a kind's structure into an erased main area.
    virtual void WriteStructure(int dut, Kind kind, Bytes main) const;
    /// Writes a sector's chunk, before the page's bytes are swapped.
    virtual void SetSpareAreaValuesLargeDW(ConstBytes sector, Bytes chunk) const;
    /// The last word on a chunk, given its sector as it goes into the device.
    virtual void FinishChunk(ConstBytes /*sector*/, Bytes /*chunk*/) const {}
    virtual PcbContents ContentsOf(u32 pcb) const;
    /// The image page under page 0 of a PCB block that has a kFromImage sector, on large pages.
    virtual const u8* PcbImagePage(u32 pcb, const ImagePageInfo& image);

    void WriteMap(Bytes main, std::span<const Replacement> entries) const;

    u32 PcbCount() const { return m_layout.lowPcbs + m_layout.topPcbs; }
    u32 FirstUpcb() const { return m_layout.lowPcbs - 2; }
    u32 SecondUpcb() const { return m_layout.lowPcbs - 1; }
    u32 Lpcb() const { return m_layout.lowPcbs; }
    bool HasSmallPages() const { return m_page_size == kSmallPageWords; }

    u32 m_usUBAStartNo = 0;
    /// Each socket's physical block of each PCB index.
    PerDut<std::array<u32, 6>> m_pcbBlocks = {};

private:
    void Allocate(int dut);
    u32 PcbIndex(u32 logical) const;

    std::span<const Replacement> MapEntries(int dut, Kind map) const;
    bool MapsFit(int dut) const;
    void CheckPageGeometry() const;
    void BuildKindPage(int dut, Kind kind) const;
    static void WriteHeader(Bytes main, const char* tag, u32 namedBlock);
    void WriteSmallSpare(Kind kind, ConstBytes sector, Bytes spare) const;
    void SetSpareAreaValues(ConstBytes sector, Bytes spare, Kind kind) const;

    void ServeWholePage(Kind kind, u32 block, u32 page, DATA_MODE_E& mode, u8** data, const ImagePageInfo& image);
    void ServeDoubledSector(Kind kind, DATA_MODE_E& mode, u8** data) const;
    void ServeLargePage(u32 pcb, u32 page, DATA_MODE_E& mode, u8** data, const ImagePageInfo& image);
    void PutSector(int dut, u32 position, const Sector& source) const;

    const Layout m_layout;
    u32 m_UnlockedAreaStartBlk = 0;
    SocketPages m_kindPages;
    SocketPages m_assembly;
    HostBuffer m_blankPage;
};
