// Ordinary Unix names, end to end: each file goes onto the images under
// its own long name beside an 8.3 alias, the images stay sound for
// fsck.fat, a real DOS (DOSBox) reads every file by its alias, the root
// entries are counted as mtools writes them, --short-names puts the
// aliases alone, twins of case never share a diskette, names no
// diskette can hold are named and left out, names mtools would write
// wrongly leave the images sound, and a copy that fails for its name
// leaves the run and nothing on the image.
#include <sys/stat.h>

#include <map>
#include <set>
#include <sstream>

#include "e2e/catalogue_support.h"
#include "e2e/copy_support.h"
#include "e2e/faults_support.h"
#include "e2e/harness.h"
#include "e2e/mtools_support.h"
#include "support/case_names.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

// One file of an image's root as its entries hold it, read byte by byte
// here rather than through any program: the alias of its 8.3 entry, the
// name of its long entries (UTF-8) and how many entries it takes.
struct root_file {
    // Base and extension with their trailing blanks cut, joined by a dot only when there is an
    // extension: "GAME1   ZIP" reads as GAME1.ZIP.
    std::string alias;
    // Empty when no long entries stand before the 8.3 one; "<bad checksum>" when one of them does
    // not belong to it.
    std::string long_name;
    // The 8.3 entry plus its long entries. One long entry holds 13 UTF-16 units, so "file 10.zip"
    // (11 units) takes 2 and "doom-shareware-1.9.zip" (22 units) takes 3.
    int entries;
};

// Little-endian, as FAT stores its numbers: bytes 0x70 0x00 give 112. The casts keep a byte of
// 0x80 or more from being sign-extended where char is signed. The caller keeps at + 1 inside the
// string.
uint32_t le16(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

// Picks the length from the code's range and spreads its bits six to a continuation byte: U+00E9
// gives 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9.
void append_utf8(uint32_t code, std::string* out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

std::string utf8_of(const std::vector<uint32_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t code = units[i];
        // A high surrogate takes the next unit with it, and ++i steps past that unit: D83D DE00
        // becomes 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The bound on i + 1 keeps a high
        // surrogate at the very end from reading beyond the units.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size())
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        append_utf8(code, &out);
    }
    return out;
}

// The VFAT checksum that ties long entries to their alias: for each of the 11 name bytes, blanks
// included, the sum is rotated right by one bit and the byte added, modulo 256. Starting with
// "GA": 0x47, then 0xA3 + 0x41 = 0xE4.
unsigned char checksum_of(const std::string& entry) {
    unsigned char sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) +
                                         static_cast<unsigned char>(entry[i]));
    return sum;
}

// The long entries before an 8.3 entry, last piece first, as VFAT writes them.
std::string long_name_of(const std::vector<std::string>& pieces, const std::string& entry) {
    std::vector<uint32_t> units;
    // The pieces are in disk order, which is the name's order backwards, so walking them in
    // reverse yields the name from its beginning.
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        // Byte 13 of a long entry holds the checksum of its alias. The marker returned on a
        // mismatch equals no source's name, so the tests that look the source up fail on it.
        if (static_cast<unsigned char>((*piece)[13]) != checksum_of(entry))
            return "<bad checksum>";
        // The 13 units lie in three runs of 5, 6 and 2, around the attribute, type and checksum
        // bytes and the cluster field, so the offsets cannot be computed with one step.
        for (size_t at : {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30}) {
            uint32_t unit = le16(*piece, at);
            // A zero unit ends the name, and what follows it in the piece is 0xFFFF padding.
            if (unit == 0)
                return utf8_of(units);
            if (unit != 0xFFFF)
                units.push_back(unit);
        }
    }
    // Reached when the name fills its pieces exactly, as 13 or 26 units do: no terminating zero is
    // stored then.
    return utf8_of(units);
}

// Finds the root directory from the boot sector's fields and walks it in disk order, holding long
// entries back in pieces until the 8.3 entry they belong to arrives.
std::vector<root_file> read_root(const fs::path& image) {
    std::string bytes = read_file(image);
    std::vector<root_file> files;
    size_t sector = le16(bytes, 11), reserved = le16(bytes, 14), fats = bytes[16];
    size_t fat_sectors = le16(bytes, 22), entries = le16(bytes, 17);
    // The root directory follows the reserved sectors and all copies of the FAT: with 512-byte
    // sectors, 1 reserved and 2 FATs of 9 sectors, it starts at (1 + 18) * 512 = 9728.
    size_t start = (reserved + fats * fat_sectors) * sector;
    std::vector<std::string> pieces;
    for (size_t i = 0; i < entries; ++i) {
        std::string entry = bytes.substr(start + i * 32, 32);
        unsigned char first = static_cast<unsigned char>(entry[0]);
        // A first byte of zero means that neither this entry nor one after it is in use.
        if (first == 0)
            break;
        if (first == 0xE5) {
            // A deleted entry also drops the pieces collected so far, or they would be credited to
            // the next file.
            pieces.clear();
        } else if ((entry[11] & 0x0F) == 0x0F) {
            // The low four attribute bits all set mark a long entry. Whatever else is in use
            // counts as a file, a volume label included, so the tests' root sizes also say that
            // nothing else is there.
            pieces.push_back(entry);
        } else {
            std::string base = entry.substr(0, 8), extension = entry.substr(8, 3);
            // For a field of blanks alone the search gives npos, and npos + 1 is 0, so the whole
            // field is erased; an alias without extension gets no dot that way.
            base.erase(base.find_last_not_of(' ') + 1);
            extension.erase(extension.find_last_not_of(' ') + 1);
            std::string alias = extension.empty() ? base : base + "." + extension;
            files.push_back({alias, pieces.empty() ? "" : long_name_of(pieces, entry),
                             1 + static_cast<int>(pieces.size())});
            pieces.clear();
        }
    }
    return files;
}

// Deleted entries count as free, since read_root() skips them. For 56 files of two entries in a
// root of 112 the result is 0.
size_t free_root_entries(const fs::path& image) {
    size_t used = 0;
    for (const auto& file : read_root(image))
        used += static_cast<size_t>(file.entries);
    std::string bytes = read_file(image);
    return le16(bytes, 17) - used;
}

// Getting the bare name back from on_search_path() is taken as not found.
bool program_there(const std::string& name) {
    return mtools_support::on_search_path(name) != name;
}

::testing::AssertionResult fsck_clean(const fs::path& image) {
    program_options options;
    options.program = mtools_support::on_search_path("fsck.fat");
    // With -n fsck.fat only reports and writes nothing, so the image stays as the program left it
    // for the checks that follow. Ending by a signal or with a status other than 0 is a failure.
    options.arguments = {"-n", "-V", image.string()};
    captured_run run;
    ::testing::AssertionResult ended = run_captured(options, &run, 10000);
    if (!ended)
        return ended;
    if (!run.result.exited || run.result.status != 0)
        return ::testing::AssertionFailure() << "fsck.fat -n " << image << ":\n" << run.out << run.err;
    return ::testing::AssertionSuccess();
}

// A DOS PC: DOSBox, with no window and no sound, mounts the image as
// drive A:, copies a:\*.* into `into` and exits. Its configuration and
// home lie in `scratch`.
::testing::AssertionResult dos_copies(const fs::path& image, const fs::path& into,
                                      const fs::path& scratch) {
    fs::create_directories(into);
    // This creates scratch as well, which write_file() below needs to exist.
    fs::create_directories(scratch / "home");
    fs::path conf = scratch / "dosbox.conf";
    // The autoexec section does the work: `into` becomes C:, the image A:, and the closing exit
    // ends DOSBox, without which the run would last until its timeout.
    write_file(conf, "[sdl]\nfullscreen=false\noutput=surface\n"
                     "[dosbox]\nmemsize=16\n[cpu]\ncycles=max\n"
                     "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\ntandy=off\n"
                     "[midi]\nmpu401=none\nmididevice=none\n"
                     "[autoexec]\nmount c \"" + into.string() + "\"\nimgmount a \"" +
                         image.string() + "\" -t floppy\ncopy a:\\*.* c:\\\nexit\n");
    program_options options;
    options.program = mtools_support::on_search_path("dosbox");
    options.arguments = {"-conf", conf.string(), "-exit"};
    // SDL's dummy drivers spare the test a display and a sound device, and the HOME in scratch
    // keeps the user's own DOSBox settings out of it.
    options.environment = {{"SDL_VIDEODRIVER", std::string("dummy")},
                           {"SDL_AUDIODRIVER", std::string("dummy")},
                           {"HOME", (scratch / "home").string()}};
    captured_run run;
    ::testing::AssertionResult ended = run_captured(options, &run, 12000);
    if (!ended)
        return ended;
    if (!run.result.exited || run.result.status != 0)
        return ::testing::AssertionFailure() << "dosbox: " << run.out << run.err;
    return ::testing::AssertionSuccess();
}

// The source of that very name: long names keep their case on the image.
const source_file* source_exactly(const std::vector<source_file>& files, const std::string& name) {
    // The pointer leads into the caller's vector and holds only while that is unchanged; nullptr
    // when no name matches byte for byte.
    for (const auto& file : files)
        if (file.name == name)
            return &file;
    return nullptr;
}

// Each name tries something different: two dots and a long base, blanks, a character outside
// ASCII, several dots, and last a name that already is 8.3 and must be its own alias.
const std::vector<std::string> unix_names = {
    "doom-shareware-1.9.zip", "Commander Keen 4.zip", "caf\xC3\xA9.zip", "one.must.fall.zip",
    "GAME1.ZIP"};

struct long_name_run : fault_run {
    // Counts up from disk01.img and stops at the first number missing. The single digit after the
    // zero suits the few images these tests make.
    std::vector<fs::path> images() const {
        std::vector<fs::path> found;
        for (int n = 1; fs::exists(at("velmora-a/disk0" + std::to_string(n) + ".img")); ++n)
            found.push_back(at("velmora-a/disk0" + std::to_string(n) + ".img"));
        return found;
    }
    // Every Floppy Request answered at once: keys typed ahead wait.
    void run_to_the_end(int diskettes) {
        start();
        // A failed assertion here leaves only this helper, not the test that called it, so the
        // callers check the ending with ends_with() afterwards. The diskettes given must match
        // what the copy asks for, or a request stays unanswered.
        ASSERT_TRUE(wait_for_request(this));
        for (int d = 0; d < diskettes; ++d)
            send_key(&p, key::enter);
    }
    std::string report() { return screen_text(&p); }
};

TEST(e2e_long_names, every_file_goes_on_under_its_own_name_and_dos_reads_its_alias) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    long_name_run run;
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nFILESPEC *.zip\n");
    // Five files of 600000 bytes, 3,000,000 in all, are expected to take three diskettes, so the
    // names are spread over several images.
    for (const auto& name : unix_names)
        run.add_source(name, 600000);
    run.run_to_the_end(3);
    ASSERT_TRUE(ends_with(&run, 0));
    EXPECT_NE(run.report().find("velmora: 5 files copied onto 3 diskettes"), std::string::npos)
        << screen_dump(&run.p);

    std::map<std::string, std::pair<fs::path, std::string>> on_images;  // name: image, alias
    for (const auto& image : run.images()) {
        SCOPED_TRACE(image.string());
        if (program_there("fsck.fat")) {
            EXPECT_TRUE(fsck_clean(image));
        }
        for (const auto& file : read_root(image)) {
            // A file without long entries, as an 8.3 name may be, goes by its alias.
            std::string name = file.long_name.empty() ? file.alias : file.long_name;
            EXPECT_EQ(on_images.count(name), 0u) << name << " is on two images";
            on_images[name] = {image, file.alias};
            const source_file* source = source_exactly(run.sources, name);
            ASSERT_NE(source, nullptr) << "no source is named " << name;
            // mtools reads each file back by its alias, with its bytes.
            mtools_support::tool_result typed =
                mtools_support::run_tool({"mtype", "-i", image.string(), "::" + file.alias});
            // Compared inside EXPECT_TRUE so that a mismatch prints the name and not the 600000
            // bytes.
            EXPECT_TRUE(typed.output == bytes_of(*source)) << name;
        }
    }
    // No name came twice and each had a source, so equal counts mean that every source arrived.
    EXPECT_EQ(on_images.size(), unix_names.size());
    EXPECT_EQ(on_images["GAME1.ZIP"].second, "GAME1.ZIP");
    // The last dot sets off the extension, and the base is cut to six capitals before ~1. In the
    // next alias the character outside ASCII has become one underscore.
    EXPECT_EQ(on_images["doom-shareware-1.9.zip"].second, "DOOM-S~1.ZIP");
    EXPECT_EQ(on_images["caf\xC3\xA9.zip"].second, "CAF_~1.ZIP");

    std::vector<log_entry> logged;
    ASSERT_TRUE(parse_log(run.log_text(), &logged));
    std::set<std::string> logged_names;
    for (const auto& entry : logged)
        logged_names.insert(entry.name);
    EXPECT_EQ(logged_names, std::set<std::string>(unix_names.begin(), unix_names.end()));

    // Skipping this late lets all the checks above run on a machine without DOSBox.
    if (!program_there("dosbox"))
        GTEST_SKIP() << "DOSBox is not installed: no DOS read the images";
    for (const auto& image : run.images()) {
        SCOPED_TRACE(image.string());
        // A directory for each image, so that what arrives can be compared with that image's files
        // alone.
        fs::path into = run.at("dos/" + image.stem().string());
        ASSERT_TRUE(dos_copies(image, into, run.at("dosbox")));
        std::set<std::string> arrived;
        for (const auto& entry : fs::directory_iterator(into))
            arrived.insert(entry.path().filename().string());
        std::set<std::string> aliases;
        for (const auto& [name, where] : on_images) {
            if (where.first != image)
                continue;
            aliases.insert(where.second);
            // The source cannot be missing here: each name in on_images passed the assertion
            // above.
            EXPECT_TRUE(read_file(into / where.second) == bytes_of(*source_exactly(run.sources, name)))
                << name << " as " << where.second;
        }
        // Equal sets mean that DOS saw no file too many and none too few.
        EXPECT_EQ(arrived, aliases);
    }
}

TEST(e2e_long_names, short_names_put_the_aliases_alone_and_say_which) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    long_name_run run;
    run.options.arguments.push_back("--short-names");
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nFILESPEC *.zip\n");
    for (const auto& name : unix_names)
        run.add_source(name, 1000);
    // A second name beginning with DOOM-S forces a numbered alias. This one, added last and the
    // larger, is expected to get ~1 and the 1.9 file ~2.
    run.add_source("doom-shareware-2.0.zip", 2000);
    run.run_to_the_end(1);
    ASSERT_TRUE(ends_with(&run, 0));
    std::string report = run.report();
    for (const char* line :
         {"Copied under an 8.3 alias:", "doom-shareware-1.9.zip as DOOM-S~2.ZIP",
          "doom-shareware-2.0.zip as DOOM-S~1.ZIP", "Commander Keen 4.zip as COMMAN~1.ZIP",
          "caf\xC3\xA9.zip as CAF_~1.ZIP", "one.must.fall.zip as ONEMUS~1.ZIP"})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << screen_dump(&run.p);
    std::vector<root_file> root = read_root(run.at("velmora-a/disk01.img"));
    std::set<std::string> aliases;
    for (const auto& file : root) {
        EXPECT_EQ(file.entries, 1) << file.alias << " has long entries";
        aliases.insert(file.alias);
    }
    EXPECT_EQ(root.size(), 6u);
    EXPECT_EQ(aliases.size(), root.size()) << "two files share an alias";
    std::string log = run.log_text();
    // The line ends on both sides pin the whole log line: a renamed file shows both names, while
    // GAME1.ZIP, unchanged, has no "as" part.
    EXPECT_NE(log.find("\r\nCommander Keen 4.zip as COMMAN~1.ZIP - 1000\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("\r\nGAME1.ZIP - 1000\r\n"), std::string::npos) << log;
}

TEST(e2e_long_names, names_that_differ_only_in_case_never_share_a_diskette) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    long_name_run run;
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nFILESPEC *.zip\n");
    // At 3000 bytes together the two would fit on one diskette, so only their names can call for a
    // second. The different sizes make a mix-up of their contents show.
    run.add_source("Doom Shareware.zip", 1000);
    run.add_source("DOOM SHAREWARE.ZIP", 2000);
    run.run_to_the_end(2);
    ASSERT_TRUE(ends_with(&run, 0));
    EXPECT_NE(run.report().find("velmora: 2 files copied onto 2 diskettes"), std::string::npos)
        << screen_dump(&run.p);
    std::set<std::string> names;
    for (const auto& image : run.images()) {
        std::vector<root_file> root = read_root(image);
        ASSERT_EQ(root.size(), 1u) << image;
        names.insert(root[0].long_name);
        const source_file* source = source_exactly(run.sources, root[0].long_name);
        ASSERT_NE(source, nullptr) << root[0].long_name;
        mtools_support::tool_result typed =
            mtools_support::run_tool({"mtype", "-i", image.string(), "::" + root[0].alias});
        EXPECT_TRUE(typed.output == bytes_of(*source))
            << root[0].long_name << " as " << root[0].alias << ": " << typed.output.size() << " bytes, "
            << typed.errors;
    }
    EXPECT_EQ(names, (std::set<std::string>{"Doom Shareware.zip", "DOOM SHAREWARE.ZIP"}));
}

TEST(e2e_long_names, names_no_diskette_holds_are_named_and_left_out) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    long_name_run run;
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nFILESPEC *.zip\n");
    run.add_source("GAME1.ZIP", 1000);
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"bad:name.zip", "bad:name.zip: its name holds \":\", which no diskette takes"},
        {"esc\x1b[2J.zip", "esc^[[2J.zip: its name holds a control character"},
        {"\xFF\xFE.zip", "\\xff\\xfe.zip: its name holds bytes that are not UTF-8 (from a "
                           "Latin-1 disk, convmv -f latin1 -t utf8 --notest renames it)"},
        {"nul.zip", "nul.zip: Invalid filename (the name of a DOS device, which no diskette takes)"},
        {"con.tar.gz.zip", "con.tar.gz.zip: Invalid filename (the name of a DOS device, which no "
                           "diskette takes)"},
        {"what?.zip", "what?.zip: its name holds \"?\", which no diskette takes"},
    };
    for (const auto& [name, line] : refused)
        run.add_source(name, 500);
    run.run_to_the_end(1);
    ASSERT_TRUE(ends_with(&run, 3));
    std::string report = run.report();
    EXPECT_NE(report.find("velmora: 1 of 7 files copied onto 1 diskette"), std::string::npos)
        << screen_dump(&run.p);
    for (const auto& [name, line] : refused)
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << screen_dump(&run.p);
    std::vector<root_file> root = read_root(run.at("velmora-a/disk01.img"));
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].alias, "GAME1.ZIP");
}

// 60 names of two entries each: the first 720 KB diskette takes 56 of
// them, its 112 root entries to the last, the second the other 4; the
// plan says the same beforehand.
TEST(e2e_long_names, long_names_fill_a_720_kb_root_as_the_plan_says) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    long_name_run run;
    run.set("VELMORA_FORMAT", "720");
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nFILESPEC *.zip\n");
    for (int i = 0; i < 60; ++i)
        run.add_source("file " + std::to_string(10 + i) + ".zip", 100 + static_cast<size_t>(i));
    program_options plan_options = run.options;
    plan_options.arguments = {"--plan"};
    captured_run plan;
    ASSERT_TRUE(run_captured(plan_options, &plan));
    EXPECT_NE(plan.out.find("Diskette 1: 56 files"), std::string::npos) << plan.out;
    EXPECT_NE(plan.out.find("Diskette 2: 4 files"), std::string::npos) << plan.out;
    run.run_to_the_end(2);
    ASSERT_TRUE(ends_with(&run, 0));
    std::vector<fs::path> images = run.images();
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(read_root(images[0]).size(), 56u);
    EXPECT_EQ(free_root_entries(images[0]), 0u);
    EXPECT_EQ(read_root(images[1]).size(), 4u);
    EXPECT_FALSE(copy_support::ever_drawn(run.p.output, [] {
        screens::screen_want wanted;
        const screens::window_shape& w = copy_support::floppy_request_window;
        screens::want_text(&wanted, w, 2, 2, request_text, w.attr);
        screens::want_text(&wanted, w, 0, 2, "Insufficient disk space", w.attr);
        return wanted;
    }())) << "a copy found the root directory full";
}

// Names that mtools 4.0.32 writes wrongly when given them as they are (an
// alias whose first part ends in "~"), next to an alias in lower case, a
// name of 255 characters and one holding U+FFFF: every file but the last
// goes on under its own name, the last is named and left out before the
// first diskette, and every image is sound for fsck.fat.
TEST(e2e_long_names, names_mtools_would_write_wrongly_leave_every_image_sound) {
    if (!mtools_support::mtools_installed() || !program_there("fsck.fat"))
        GTEST_SKIP() << "mtools or fsck.fat (dosfstools) is not installed";
    long_name_run run;
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nFILESPEC *.zip\nFILESPEC *~*\n");
    const std::vector<std::string> held = {
        "backup2~old.zip", "backup2~new.zip", "abcdefg~hij.zip", "abc~ .zip", "~~~ ~.zip",
        "X\xC3\xBCX__X]~abc.zip", "abcdef~1.zip", "abcdefghij.zip", "abcdefg~x",
        "abcdefg~" + std::string(243, 'c') + ".zip"};
    for (const auto& name : held)
        run.add_source(name, 300000);
    run.add_source("a\xEF\xBF\xBF" "b.zip", 1000);
    run.run_to_the_end(3);
    ASSERT_TRUE(ends_with(&run, 3));
    std::string report = run.report();
    EXPECT_NE(report.find("velmora: 10 of 11 files copied onto 3 diskettes"), std::string::npos)
        << screen_dump(&run.p);
    EXPECT_NE(report.find("its name holds the non-character U+FFFF, which no diskette takes"),
              std::string::npos)
        << screen_dump(&run.p);

    std::set<std::string> on_images;
    std::vector<fs::path> images = run.images();
    EXPECT_EQ(images.size(), 3u);
    for (const auto& image : images) {
        SCOPED_TRACE(image.string());
        EXPECT_TRUE(fsck_clean(image));
        for (const auto& file : read_root(image)) {
            std::string name = file.long_name.empty() ? file.alias : file.long_name;
            on_images.insert(name);
            const source_file* source = source_exactly(run.sources, name);
            if (!source)
                source = source_exactly(run.sources, "abcdef~1.zip");  // 8.3: in capitals
            ASSERT_NE(source, nullptr) << "no source is named " << name;
            mtools_support::tool_result typed =
                mtools_support::run_tool({"mtype", "-i", image.string(), "::" + file.alias});
            EXPECT_TRUE(typed.output == bytes_of(*source)) << name << " as " << file.alias;
        }
    }
    std::set<std::string> wanted(held.begin(), held.end());
    wanted.erase("abcdef~1.zip");
    wanted.insert("ABCDEF~1.ZIP");
    EXPECT_EQ(on_images, wanted);
}

// An mcopy first on PATH that writes the file of every name holding
// "victim" under one that mtools mangles, leaving an entry no mtools
// program can name behind long entries of another checksum.
struct mangling_mcopy {
    work_directory bin;

    mangling_mcopy() {
        std::string real = mtools_support::on_search_path("mcopy");
        write_file(bin.path / "mcopy",
                   "#!/bin/sh\n"
                   "n=$#; i=1; last=\n"
                   "for a do if [ $i -lt $n ]; then set -- \"$@\" \"$a\"; else last=$a; fi; "
                   "i=$((i+1)); done\n"
                   "shift $n\n"
                   "case \"$last\" in *victim*) last='::abcdefg~hij.zip';; esac\n"
                   "exec '" + real + "' \"$@\" \"$last\"\n");
        fs::permissions(bin.path / "mcopy", fs::perms::owner_all);
    }
    std::string search_path() const {
        const char* path = std::getenv("PATH");
        return bin.path.string() + ":" + (path ? path : "/usr/bin:/bin");
    }
};

// A copy that fails for its name would fail on every diskette: the file
// leaves the run at once, the report says why, the others take their two
// diskettes and no more, the run ends with 3, and neither image holds
// anything of the failed copy.
TEST(e2e_long_names, a_copy_that_fails_for_its_name_leaves_the_run_and_nothing_on_the_image) {
    if (!mtools_support::mtools_installed() || !program_there("fsck.fat"))
        GTEST_SKIP() << "mtools or fsck.fat (dosfstools) is not installed";
    mangling_mcopy mcopy;
    long_name_run run;
    run.set("PATH", mcopy.search_path());
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nFILESPEC *.zip\n");
    run.add_source("GAME1.ZIP", 1000);
    run.add_source("a victim.zip", 1000);
    run.add_source("big one.zip", 1000000);
    run.add_source("big two.zip", 1000000);
    run.run_to_the_end(2);
    ASSERT_TRUE(ends_with(&run, 3));
    std::string report = run.report();
    EXPECT_NE(report.find("velmora: 3 of 4 files copied onto 2 diskettes"), std::string::npos)
        << screen_dump(&run.p);
    EXPECT_NE(report.find("a victim.zip: its copy failed: Invalid filename"), std::string::npos)
        << screen_dump(&run.p);
    EXPECT_NE(report.find("mcopy wrote no long name for a victim.zip"), std::string::npos)
        << screen_dump(&run.p);
    std::vector<fs::path> images = run.images();
    ASSERT_EQ(images.size(), 2u);
    std::set<std::string> on_images;
    for (const auto& image : images) {
        SCOPED_TRACE(image.string());
        EXPECT_TRUE(fsck_clean(image));
        for (const auto& file : read_root(image))
            on_images.insert(file.long_name.empty() ? file.alias : file.long_name);
    }
    EXPECT_EQ(on_images, (std::set<std::string>{"GAME1.ZIP", "big one.zip", "big two.zip"}));
    std::vector<log_entry> logged;
    ASSERT_TRUE(parse_log(run.log_text(), &logged));
    EXPECT_EQ(logged.size(), 3u);
}

// Names from an old Latin-1 disk, whose bytes are not UTF-8: with
// --short-names an image takes each under its alias alone ("_" for each
// such byte), as fsck.fat finds sound, and a directory under its own
// bytes, which any Unix directory holds; the catalogue writes the bytes
// escaped, so that it stays UTF-8, and --check finds the images sound.
struct latin1_case {
    const char* name;
    bool directory;
};

void PrintTo(const latin1_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_latin1_names : public ::testing::TestWithParam<latin1_case> {};

TEST_P(e2e_latin1_names, go_on_with_short_names_under_their_alias_or_as_they_are) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    const latin1_case& c = GetParam();
    long_name_run run;
    const std::string cafe = "caf\xE9.zip";
    run.add_source(cafe, 5000);
    run.add_source("GAME1.ZIP", 1000);
    if (c.directory) {
        fs::create_directory(run.at("floppy"));
        run.set("VELMORA_DRIVE_A", run.at("floppy").string());
    }
    run.options.arguments = {"--skip-menu", "--short-names"};
    run.run_to_the_end(1);
    ASSERT_TRUE(ends_with(&run, 0));
    EXPECT_NE(run.report().find("velmora: 2 files copied onto 1 diskette"), std::string::npos)
        << screen_dump(&run.p);
    if (c.directory) {
        EXPECT_EQ(read_file(run.at("floppy/" + cafe)), bytes_of(run.sources[0]));
    } else {
        fs::path image = run.images().at(0);
        std::map<std::string, std::string> held;
        for (const auto& file : read_root(image)) {
            EXPECT_EQ(file.long_name, "") << "no long entries with --short-names";
            held[file.alias] = file.long_name;
        }
        EXPECT_EQ(held.count("CAF_~1.ZIP"), 1u);
        EXPECT_EQ(image_files(image)["CAF_~1.ZIP"], bytes_of(run.sources[0]));
        if (program_there("fsck.fat")) {
            EXPECT_TRUE(fsck_clean(image));
        }
    }
    std::string catalogue = read_file(run.at("velmora.cat"));
    EXPECT_NE(catalogue.find("\tcaf\\xe9.zip\t"), std::string::npos) << catalogue;
    EXPECT_EQ(catalogue.find(cafe), std::string::npos) << "a byte that is no UTF-8 in it";
    if (c.directory)
        return;  // a directory drive's --check asks on a terminal
    program_options check = run.options;
    check.arguments = {"--check"};
    captured_run checked;
    ASSERT_TRUE(run_captured(check, &checked));
    EXPECT_EQ(checked.result.status, 0) << checked.out << checked.err;
}

INSTANTIATE_TEST_SUITE_P(drives, e2e_latin1_names,
                         ::testing::Values(latin1_case{"an image set", false},
                                           latin1_case{"a directory", true}),
                         case_named());

// --- a set that a plain copy brings back whole ----------------------------------

// The tab-separated fields of each line of `text` after its first `head`
// lines: velmora.cat's file lines, or --plan --tsv's rows.
std::vector<std::vector<std::string>> fields_of(const std::string& text, size_t head) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    for (size_t n = 0; std::getline(lines, line); ++n) {
        if (n < head || line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t'))
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// With --short-names an alias is unique across the set, so every image of
// it, copied by plain mcopy into one directory, leaves every file there
// under a name of its own: two runs, the second a --resume that finds
// files of the first run's alias in another folder, each run over more
// diskettes than one, and the plan of the second predicting its aliases.
// An 8.3 name in small letters comes back in them; one of mixed case in
// capitals, which is all an entry without a long one holds.
TEST(e2e_long_names, short_names_come_back_whole_from_a_plain_copy_of_every_image) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    long_name_run run;
    const std::string specs = "DRIVE a\nTRACK on\nFILESPEC readme.txt\nFILESPEC Makefile\n"
                              "FILESPEC Xcode.rst\nFILESPEC sub1/*.*\n";
    write_file(run.at("velmora.def"), specs);
    fs::create_directories(run.at("sub1"));
    fs::create_directories(run.at("sub2"));
    for (const char* name : {"readme.txt", "Makefile", "Xcode.rst"})
        run.add_source(name, 1000);
    for (const char* name : {"libboost-one-long-name.deb", "libboost-two-long-name.deb",
                             "changelog.gz"})
        run.add_source(std::string("sub1/") + name, 600000);
    captured_run first = catalogue_support::captured(run, {"--batch", "--short-names"});
    ASSERT_EQ(first.result.status, 0) << first.out << first.err;

    write_file(run.at("velmora.def"), specs + "FILESPEC sub2/*.*\n");
    for (const char* name : {"libboost-one-long-name.deb", "libboost-three-long-name.deb",
                             "changelog.gz"})
        run.add_source(std::string("sub2/") + name, 600000);
    captured_run plan =
        catalogue_support::captured(run, {"--plan", "--tsv", "--resume", "--short-names"});
    ASSERT_EQ(plan.result.status, 0) << plan.out << plan.err;
    std::string catalogue_before = read_file(run.at("velmora.cat"));
    captured_run second =
        catalogue_support::captured(run, {"--batch", "--resume", "--short-names"});
    ASSERT_EQ(second.result.status, 0) << second.out << second.err;

    std::map<std::string, std::string> planned, given;  // path: alias
    for (const auto& row : fields_of(plan.out, 1))
        planned[row.at(2)] = row.at(4);
    std::string catalogue = read_file(run.at("velmora.cat"));
    for (const auto& row : fields_of(catalogue.substr(catalogue_before.size()), 0))
        given[row.at(6)] = row.at(8);
    EXPECT_EQ(given.size(), 3u) << catalogue;
    EXPECT_EQ(planned, given) << "the plan predicts other aliases than the run gives";

    fs::path all = run.at("all");
    fs::create_directories(all);
    std::vector<fs::path> images = run.images();
    EXPECT_GE(images.size(), 4u) << "each run fills more than one diskette";
    for (const auto& image : images) {
        SCOPED_TRACE(image.string());
        if (program_there("fsck.fat")) {
            EXPECT_TRUE(fsck_clean(image));
        }
        mtools_support::tool_result copied = mtools_support::run_tool(
            {"mcopy", "-o", "-i", image.string(), "::*", all.string() + "/"});
        EXPECT_TRUE(copied.ok()) << copied.errors;
    }
    std::map<std::string, std::string> arrived;  // name: bytes
    for (const auto& entry : fs::directory_iterator(all))
        arrived[entry.path().filename().string()] = read_file(entry.path());
    EXPECT_EQ(arrived.size(), run.sources.size()) << "a plain copy lost files of one name";
    EXPECT_EQ(arrived["readme.txt"], bytes_of(*source_exactly(run.sources, "readme.txt")));
    EXPECT_EQ(arrived["MAKEFILE"], bytes_of(*source_exactly(run.sources, "Makefile")));
    EXPECT_EQ(arrived["XCODE.RST"], bytes_of(*source_exactly(run.sources, "Xcode.rst")));
    for (const auto& source : run.sources) {
        int found = 0;
        for (const auto& [name, bytes] : arrived)
            found += bytes == bytes_of(source) ? 1 : 0;
        EXPECT_EQ(found, 1) << source.name << " did not come back once";
    }
}

}  // namespace
