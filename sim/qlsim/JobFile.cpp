/*
 * Turns a TOML job file into a JobFile: the job's description, its opened dumps and mapped image,
 * and the outputs it will write. ReadJobFile loads and parses the text, and JobReader walks the
 * document section by section. Keys finds the entries of a table and refuses unknown ones, and
 * Value converts one entry and refuses what does not fit. A refusal from either is a thrown
 * Refusal that starts with the file's name and a line. The device is read first because later
 * sections check block, page and byte numbers against its geometry. Files are gathered in a list
 * on the way, and outputs are made from it only after the other checks.
 */
#include "sim/qlsim/JobFile.h"

#include "sim/qlsim/TomlGuard.h"

#include <toml++/toml.h>

#include <algorithm>

using sim::Fault;
using sim::Operation;

namespace qlsim {
namespace {

// 16 MiB, checked by ReadFile before it allocates the buffer.
constexpr u64 kMaxJobFileBytes = 16 << 20;
// Bounds both "blocks" and "window_blocks".
constexpr s64 kMaxBlocks = 65536;
/// The module's block table holds 32-bit addresses.
constexpr u64 kMaxDeviceBytes = UINT32_MAX;

// The list is a view of a temporary array that lasts for the call it is written in, so it may be
// walked there but not stored. A braced list of pairs gives the compiler nothing to deduce T from,
// so callers write OneOf with its type.
template <typename T>
using Choices = std::initializer_list<std::pair<std::string_view, T>>;

// The line is where the offending node begins. The path is there because ReadJobFile hands it to
// the parser; without one the text would begin with the colon.
[[noreturn]] void RefuseAt(const toml::source_region& place, const std::string& reason)
{
    throw Refusal((place.path ? *place.path : "") + ":" + std::to_string(place.begin.line) + ": " + reason);
}

std::string Quoted(std::string_view text)
{
    return std::string(1, '"').append(text).append(1, '"');
}

/// A value of the job file under the key that it has. Each way of reading it refuses what does not fit.
class Value {
public:
    // Keeps a reference to the node and a view of the key, so the parsed document and the key's
    // characters must outlive the Value. Here keys are literals or the document's own key texts.
    Value(const toml::node& node, std::string_view key) : m_node(node), m_key(key) {}

    [[noreturn]] void Refuse(const std::string& reason) const
    {
        RefuseAt(m_node.source(), Quoted(m_key) + " " + reason);
    }

    const toml::node& Node() const { return m_node; }

    // The node must be of the very type asked for: 1 is no flag, and 1.0 is no whole number.
    bool Flag() const { return As<bool>("true or false").get(); }
    const toml::table& Table() const { return As<toml::table>("a table"); }

    const std::string& Text() const
    {
        const std::string& text = As<std::string>("a text").get();
        // TOML can write a zero character as an escape, but a C call on a file name would stop
        // there and reach a different file.
        if (text.find('\0') != text.npos)
            Refuse("must not hold a zero character");
        return text;
    }

    // The range is checked in 64 bits, before the cast, so nothing too large is cut to a valid
    // number. Where `least` is negative, a negative number wraps: -1 is returned as 0xFFFFFFFF.
    u32 Number(s64 least, s64 most) const
    {
        const s64 number = As<s64>("a whole number").get();
        if (number < least || number > most)
            Refuse("is out of range: " + std::to_string(number) + " is not within " + std::to_string(least) + " to " +
                   std::to_string(most));
        return static_cast<u32>(number);
    }

    // The subtraction is signed and in 64 bits: a count of 0 gives the range 0 to -1, which
    // refuses every number, instead of wrapping to a huge one.
    u32 IndexBelow(u32 count) const { return Number(0, s64{count} - 1); }

    /// A text, or a 32-bit number that may be written as a negative one.
    sim::Parameter Setting() const
    {
        if (m_node.is_string())
            return Text();
        if (!m_node.is_integer())
            Refuse("must be a text or a whole number");
        // Covers both ways of writing a 32-bit word: -1 and 4294967295 give the same parameter.
        return Number(INT32_MIN, UINT32_MAX);
    }

    // Compares exactly, case included. The names passed over on the way are collected for the
    // refusal, which is reached only when none matched and so lists them all.
    template <typename T>
    T OneOf(Choices<T> choices) const
    {
        std::string names;
        for (const auto& [name, choice] : choices) {
            if (name == Text())
                return choice;
            names.append(names.empty() ? "" : ", ").append(Quoted(name));
        }
        Refuse("cannot be " + Quoted(Text()) + ", only " + names);
    }

    // Each item carries the list's key but its own node, so a refusal names the list and points at
    // the item's line.
    std::vector<Value> Items() const
    {
        std::vector<Value> items;
        for (const toml::node& item : As<toml::array>("a list"))
            items.emplace_back(item, m_key);
        return items;
    }

private:
    // The return type is a reference to what the node holds. For a table or list that is the
    // container itself; for a plain value it is the library's wrapper, hence the get() in the
    // callers.
    template <typename T>
    auto As(const char* expected) const -> decltype(*std::declval<const toml::node&>().as<T>())
    {
        const auto* value = m_node.as<T>();
        if (!value)
            Refuse(std::string("must be ") + expected);
        return *value;
    }

    const toml::node& m_node;
    std::string_view m_key;
};

/// A table that may have these keys and no others.
class Keys {
public:
    // Refusing unknown keys keeps a misspelt optional key from silently leaving its default in
    // force. A new key must be added to the caller's list before Find can be of use for it.
    Keys(const toml::table& table, std::initializer_list<std::string_view> known) : m_table(table)
    {
        for (const auto& [key, value] : table)
            if (std::ranges::find(known, key.str()) == known.end())
                RefuseAt(value.source(), "unknown key " + Quoted(key.str()));
    }

    std::optional<Value> Find(std::string_view key) const
    {
        const toml::node* node = m_table.get(key);
        return node ? std::optional(Value(*node, key)) : std::nullopt;
    }

    Value Require(std::string_view key) const
    {
        if (const auto value = Find(key))
            return *value;
        // There is no node to point at, so the line is the one where the table begins.
        RefuseAt(m_table.source(), Quoted(key) + " is missing");
    }

    /// The items of a list that may be left out.
    std::vector<Value> Items(std::string_view key) const
    {
        const auto list = Find(key);
        return list ? list->Items() : std::vector<Value>{};
    }

    /// Leaves `number` alone when the key is not there.
    void Read(std::string_view key, u32& number, s64 least, s64 most) const
    {
        if (const auto value = Find(key))
            number = value->Number(least, most);
    }

private:
    const toml::table& m_table;
};

/// The sizes of `[device]`, and its image area.
void ReadDevice(const Value& device, sim::DeviceDescription& description)
{
    // What a key does not give keeps the value that the description came with, so the checks that
    // follow must hold for mixtures of given and default sizes.
    const Keys keys(device.Table(),
                    {"blocks", "pages_per_block", "main_words", "spare_words", "bus_bits", "max_bad", "image_blocks"});
    sim::Geometry& geometry = description.geometry;
    keys.Read("blocks", geometry.blocks, 1, kMaxBlocks);
    keys.Read("pages_per_block", geometry.pagesPerBlock, 16, 256);
    keys.Read("main_words", geometry.mainWords, 256, 8192);
    // The bad-block mark needs a word of the spare area, wherever a scheme or a parameter puts it.
    keys.Read("spare_words", geometry.spareWords, 1, 8192);
    keys.Read("bus_bits", geometry.busBits, 8, 16);
    // A scheme leaves the image the blocks less the limit.
    keys.Read("max_bad", geometry.maxBad, 0, geometry.blocks);
    // A "max_bad" that was given has been held to `blocks` above, so only a default can be greater
    // here. That is why the refusal points at "blocks" and asks for the other key.
    if (geometry.maxBad > geometry.blocks)
        keys.Require("blocks").Refuse("is " + std::to_string(geometry.blocks) + ", fewer than \"max_bad\", which is " +
                                      std::to_string(geometry.maxBad) + " unless it is given: set \"max_bad\" too");
    // The range above lets 9 to 15 through; 12, say, is refused here.
    if (geometry.busBits % 8 != 0)
        keys.Require("bus_bits").Refuse("must be 8 or 16");
    // The product is taken in 64 bits, as 32 would wrap. 65536 blocks of 65536 bytes make
    // 4294967296, one more than the limit, and are refused.
    if (u64{geometry.blocks} * geometry.BlockBytes() > kMaxDeviceBytes)
        device.Refuse("must be smaller than 4 GiB");
    // An area of all blocks is the default, and leaves the served device as it ships.
    if (const auto blocks = keys.Find("image_blocks"); blocks && blocks->Number(1, geometry.blocks) < geometry.blocks)
        description.imageBlocks = blocks->Number(1, geometry.blocks);
}

// The kind is read first, as it decides which other keys belong. A block always does; "program"
// and "hang" add a page, "flip" adds page, byte and mask, and "erase" adds nothing.
Fault ReadFault(const Value& entry, const sim::Geometry& geometry)
{
    const Keys keys(entry.Table(), {"kind", "block", "page", "byte", "mask"});
    const Value kind = keys.Require("kind");
    Fault fault = {
        kind.OneOf<Fault::Kind>(
            {{"program", Fault::Program}, {"erase", Fault::Erase}, {"flip", Fault::Flip}, {"hang", Fault::Hang}}),
        keys.Require("block").IndexBelow(geometry.blocks)};

    // Makes a key mandatory where it applies and forbidden where it does not, so that a detail
    // without effect is not taken for one that works. A detail that does not apply is 0.
    const auto detail = [&](std::string_view key, bool applies, u32 count) -> u32 {
        if (applies)
            return keys.Require(key).IndexBelow(count);
        if (const auto value = keys.Find(key))
            value->Refuse("does not go with a fault of kind " + Quoted(kind.Text()));
        return 0;
    };
    fault.page = detail("page", fault.kind != Fault::Erase, geometry.pagesPerBlock);
    fault.byte = detail("byte", fault.kind == Fault::Flip, geometry.PageBytes());
    // The mask covers one byte: a count of 0x100 admits 0 to 255.
    fault.mask = detail("mask", fault.kind == Fault::Flip, 0x100);
    return fault;
}

/// Has the error of a file, a FileError or the std::system_error of a call on it, refuse the value that named it.
auto WithFileOf(const Value& value, auto action)
{
    // Both kinds of file error derive from std::runtime_error. Others, such as the
    // std::logic_error for a second mapped image, pass through, as they are not the job file's
    // doing.
    try {
        return action();
    } catch (const std::runtime_error& error) {
        value.Refuse(std::string("cannot be used: ") + error.what());
    }
}

// Serves for one document and one call of Interpret, which moves the result out. The document must
// outlive the reader, as its keys refer into it.
class JobReader {
public:
    JobReader(const Path& path, const toml::table& document)
        : m_path(path), m_folder(path.parent_path()),
          m_keys(document,
                 {"image", "spare_in_image", "operations", "read_to", "controller", "window_blocks", "byte_order_flag",
                  "deselected_for_program", "deselected_for_erase", "device", "parameters", "socket"})
    {}

    JobFile Interpret(const Path& report) &&
    {
        // Must come first: it settles the geometry and whether the image has spare areas, which
        // the steps below use for their ranges and sizes.
        ReadSettings();
        ReadSelection("deselected_for_program", m_job.deselectedForProgram);
        ReadSelection("deselected_for_erase", m_job.deselectedForErase);
        ReadParameters();
        ReadSockets();
        ReadOperations();
        ReadImage();
        // The report's name comes from the caller, not from the job: it has no place in the job
        // file, and a relative one is not taken from the job's folder.
        if (!report.empty())
            m_files.push_back({"--report", std::nullopt, report, &m_file.report, report.string(), std::nullopt});
        RefuseSharedFiles(m_files, m_path);
        RefuseUnusedReadTo();
        // Comes last because making an OutputFile already creates a temporary file on the disk: a
        // job that is refused earlier has made none.
        MakeOutputs(m_files);
        // The entries of `m_files` point into `m_file`, so they are of no use from here on.
        return std::move(m_file);
    }

private:
    const sim::Geometry& Geometry() const { return m_job.device.geometry; }

    /// A file that the job names. A relative name starts from the job file's folder.
    Path PathOf(const Value& name) const
    {
        // An empty name appended to the folder would give the folder itself.
        if (name.Text().empty())
            name.Refuse("must name a file");
        // An absolute name replaces the folder altogether.
        return m_folder / name.Text();
    }

    // Only records the file; the checks across files and the making of outputs wait until all
    // names are known. `output` is null for a file that is only read. `opened` identifies a file
    // that is open already, so that it need not be looked up by name again.
    void Name(const Value& name, std::string_view key, Output* output,
              std::optional<FileIdentity> opened = std::nullopt)
    {
        const toml::source_region& place = name.Node().source();
        m_files.push_back({std::string(key),
                           NamedFile::Place{place.path ? *place.path : "", place.begin.line, place.begin.column},
                           PathOf(name), output, name.Text(), opened});
    }

    /// A job that has nothing to put into `read_to` cannot be meant as it is written.
    void RefuseUnusedReadTo() const
    {
        const auto readTo = m_keys.Find("read_to");
        if (readTo && std::ranges::find(m_job.operations, Operation::Read) == m_job.operations.end())
            readTo->Refuse("needs a \"read\" among the \"operations\"");
    }

    void ReadSettings()
    {
        if (const auto device = m_keys.Find("device"))
            ReadDevice(*device, m_job.device);
        if (const auto controller = m_keys.Find("controller"))
            m_job.controller = controller->OneOf<sim::Controller>(
                {{"standard", sim::kStandard}, {"accelerated", sim::kAccelerated}, {"streaming", sim::kStreaming}});
        if (const auto flag = m_keys.Find("spare_in_image"))
            m_job.spareInImage = flag->Flag();
        if (const auto flag = m_keys.Find("byte_order_flag"))
            m_job.byteOrderFlag = flag->Flag();
        m_keys.Read("window_blocks", m_job.windowBlocks, 1, kMaxBlocks);
        // Kept for the refusal, which should show the number as written, not the one cut to the
        // device.
        const u32 given = m_job.windowBlocks;
        // A window larger than the device is cut, not refused: 500 on a device of 100 blocks
        // becomes 100. The memory limit below applies to the cut number.
        m_job.windowBlocks = std::min(m_job.windowBlocks, Geometry().blocks);
        // A block is 8 MiB at most: a window holds one block at least.
        const u32 mostBlocks = sim::kMostWindowBytes / Geometry().BlockBytes();
        if (m_job.windowBlocks > mostBlocks)
            m_keys.Require("window_blocks")
                .Refuse("is too large: " + std::to_string(given) + " blocks of " +
                        std::to_string(Geometry().BlockBytes()) + " bytes are more than the " +
                        std::to_string(sim::kMostWindowBytes >> 20) + " MiB that a window holds; at most " +
                        std::to_string(mostBlocks));
    }

    /// Blocks of the device, each once, as the module asks the host about them.
    void ReadSelection(std::string_view key, std::vector<sim::BlockRange>& deselected) const
    {
        for (const Value& item : m_keys.Items(key)) {
            const u32 block = item.IndexBelow(Geometry().blocks);
            // Looks only at the items before this one: in 5, 7, 5 the third is refused, at its own
            // line.
            if (sim::AnyHolds(deselected, block))
                item.Refuse("names block " + std::to_string(block) + " a second time");
            deselected.push_back({block});
        }
    }

    void ReadParameters()
    {
        const auto parameters = m_keys.Find("parameters");
        if (!parameters)
            return;
        std::vector<std::pair<toml::source_position, std::string>> places;
        for (const auto& [name, node] : parameters->Table()) {
            if (name.str().empty())
                RefuseAt(node.source(), "a parameter's name must not be empty");
            m_job.parameters.emplace(name.str(), Value(node, name.str()).Setting());
            places.emplace_back(node.source().begin, name.str());
        }
        // A table keeps its keys sorted by name.
        std::ranges::sort(places, [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [place, name] : places) {
            m_file.parameters.push_back({name, place.line});
            m_job.parameterOrder.push_back(name);
        }
    }

    void ReadSockets()
    {
        const Value list = m_keys.Require("socket");
        // The list's length needs no upper check here: ReadSocket takes each number from 1 to
        // MAX_SOCKET_NUM once, so a longer list fails there.
        if (list.Items().empty())
            list.Refuse("must have one to four entries");
        for (const Value& socket : list.Items())
            ReadSocket(Keys(socket.Table(), {"number", "bad_blocks", "flash", "listing", "faults"}));
    }

    void ReadSocket(const Keys& keys)
    {
        const Value number = keys.Require("number");
        // Device indexes run against the socket numbers: the highest socket has index 0, and
        // socket 1 has MAX_SOCKET_NUM - 1.
        const int dut = MAX_SOCKET_NUM - number.Number(1, MAX_SOCKET_NUM);
        if (m_job.sockets[dut])
            number.Refuse("names socket " + std::to_string(SocketOf(dut)) + " a second time");

        // Filling the entry is what marks the socket as used, even if the job gives nothing but
        // its number.
        sim::Specimen& specimen = m_job.sockets[dut].emplace();
        for (const Value& block : keys.Items("bad_blocks"))
            specimen.badBlocks.push_back(block.IndexBelow(Geometry().blocks));
        for (const Value& fault : keys.Items("faults"))
            specimen.faults.push_back(ReadFault(fault, Geometry()));

        if (const auto listing = keys.Find("listing"))
            Name(*listing, "listing", &m_file.listing[dut]);
        if (const auto flash = keys.Find("flash"))
            ReadDump(*flash, dut);
    }

    /// A dump that exists is opened now, and read from that descriptor before the job. Where there is none, the device
    /// starts erased, and the outputs' checks say whether the job can make one.
    void ReadDump(const Value& flash, int dut)
    {
        struct stat status = {};
        Descriptor& dump = m_file.dumps[dut];
        // A name of a folder is refused with the outputs.
        if (PathOf(flash).has_filename())
            WithFileOf(flash, [&] {
                // Only a missing file is let pass, which leaves `dump` empty. Any other failed
                // call is thrown on to WithFileOf, and a FileError, as for a dump larger than the
                // device, is not caught here at all.
                try {
                    dump = OpenReadable(PathOf(flash), u64{Geometry().blocks} * Geometry().BlockBytes(), status);
                } catch (const std::system_error& error) {
                    if (error.code() != std::errc::no_such_file_or_directory &&
                        error.code() != std::errc::not_a_directory)
                        throw;
                }
            });
        // The dump is listed as an output as well, since it is both read and written. The identity
        // is taken from the status of the open file, and `status` means something only if the open
        // succeeded.
        Name(flash, "flash", &m_file.flash[dut], dump ? std::optional(FileIdentity(status)) : std::nullopt);
    }

    void ReadOperations()
    {
        using enum Operation;
        const auto image = m_keys.Find("image");
        // Whether a program or verify at this point has data to work on: from the image, or from
        // an earlier read. Without an image, "read", "program" passes, while "program", "read" is
        // refused at "program".
        bool hasData = image.has_value();
        // Set by the first program or verify. With an image, "read", "verify" is refused because
        // the image would never be used; "verify", "read", "program" passes, as the verify has
        // used it.
        bool imageUsed = false;
        std::optional<u32> readBeforeImage; ///< the line of a read before the image was used
        const Value operations = m_keys.Require("operations");
        if (operations.Items().empty())
            operations.Refuse("must name at least one operation");
        for (const Value& name : operations.Items()) {
            const Operation operation = name.OneOf<Operation>({{"id", Id},
                                                               {"erase", Erase},
                                                               {"blank", Blank},
                                                               {"program", Program},
                                                               {"verify", Verify},
                                                               {"read", Read}});
            if ((operation == Program || operation == Verify) && !hasData)
                name.Refuse("has " + Quoted(name.Text()) + ", which needs an \"image\"");
            if (operation == Read && m_keys.Items("socket").size() != 1)
                name.Refuse("has \"read\", which takes exactly one socket");
            if (operation == Read && !m_keys.Find("read_to"))
                name.Refuse("has \"read\", which needs \"read_to\"");
            // From a read on, the job's image is what the read gave.
            if ((operation == Program || operation == Verify) && image && !imageUsed && readBeforeImage)
                image->Refuse("is of no use: the \"read\" on line " + std::to_string(*readBeforeImage) +
                              " comes before every \"program\" and \"verify\", which then take what it read; put "
                              "the \"read\" behind them, or leave \"image\" out");
            if (operation == Program || operation == Verify)
                imageUsed = true;
            // Keeps the first such read only, as that is the one whose line the refusal names.
            if (operation == Read && !imageUsed && !readBeforeImage)
                readBeforeImage = name.Node().source().begin.line;
            if (operation == Read)
                hasData = true;
            m_job.operations.push_back(operation);
        }
        if (const auto readTo = m_keys.Find("read_to"))
            Name(*readTo, "read_to", &m_file.readTo);
    }

    void ReadImage()
    {
        const auto name = m_keys.Find("image");
        if (!name)
            return;
        // The image file holds whole pages or main areas only, which changes how many bytes fill
        // the same blocks.
        const u32 pageBytes = m_job.spareInImage ? Geometry().PageBytes() : Geometry().MainBytes();
        const u64 areaBytes = u64{m_job.device.ImageBlocks()} * Geometry().pagesPerBlock * pageBytes;
        const Path path = PathOf(*name);
        // An image that would fit the device is refused at the line of the area that it does not fit.
        const auto device = m_keys.Find("device");
        const toml::node* area = device ? device->Table().get("image_blocks") : nullptr;
        // With 1024 blocks of 64 pages of 2048 bytes and "image_blocks" at 1000, the limit is
        // 134217728 bytes and the area 131072000. An image of 132000000 bytes is therefore opened,
        // then refused at "image_blocks". Without that key the area is the limit, and opening a
        // larger file fails at "image".
        const u64 limit = area ? u64{Geometry().blocks} * Geometry().pagesPerBlock * pageBytes : areaBytes;
        m_file.image = WithFileOf(*name, [&] { return std::make_unique<ImageFile>(path, limit); });
        // The description gets a view of the mapping that `m_file.image` owns, so the ImageFile
        // must live for as long as the job uses the image.
        m_job.image = m_file.image->Data();
        if (m_job.image.size() > areaBytes)
            Value(*area, "image_blocks")
                .Refuse("is too small: the image " + path.string() + " has " + std::to_string(m_job.image.size()) +
                        " bytes, more than the " + std::to_string(areaBytes) + " that " +
                        std::to_string(m_job.device.ImageBlocks()) +
                        (m_job.device.ImageBlocks() == 1 ? " block holds" : " blocks hold"));
        Name(*name, "image", nullptr, FileIdentity(m_file.image->Status()));
    }

    Path m_path;
    // Empty for a job file named without a folder; relative names then start from the working
    // directory.
    Path m_folder;
    Keys m_keys;
    std::vector<NamedFile> m_files;
    JobFile m_file;
    // A shorthand into `m_file`. A reader that was copied or moved would go on writing into the
    // first one's result.
    sim::JobDescription& m_job = m_file.description;
};

} // namespace

JobFile ReadJobFile(const Path& path, const Path& report)
{
    // Outside the try block: a job file that cannot be read throws ReadFile's own error, as there
    // is no line to blame.
    const std::vector<u8> bytes = ReadFile(path, kMaxJobFileBytes);
    const std::string text(bytes.begin(), bytes.end());
    // The guard has to see the text before the parser does.
    if (const auto hazard = FindTomlHazard(text))
        throw Refusal(path.string() + ":" + std::to_string(hazard->line) + ": " + hazard->reason);
    try {
        const toml::table document = toml::parse(text, path.string());
        // The document lives until Interpret has returned, which the references in Keys and Value
        // need.
        return JobReader(path, document).Interpret(report);
    } catch (const toml::parse_error& error) {
        RefuseAt(error.source(), std::string(error.description()));
    } catch (const TomlCheckFailed& error) {
        // This error is reported with the file's name alone, without a line.
        throw Refusal(path.string() + ": " + error.what());
    }
}

} // namespace qlsim
