// salvage-cli on fixture images damaged by small patches, each the kind of
// damage a walk or a length read from disk must survive: every command ends
// (each runs under `timeout`) with its message or its partial result, its
// output stays small, and a save writes nothing out of proportion to the
// image.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/manifest.h"
#include "support/test_support.h"

namespace salvage {
namespace {

namespace fsys = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::shellQuote;

// A command that has not ended after this long hangs.
constexpr int kTimeoutSeconds = 120;
constexpr int kTimedOut = 124;  // timeout's exit status
// More than any listing or summary of these images needs.
constexpr std::size_t kMaxOutput = 1 << 20;

std::uint32_t le16(const Bytes& b, std::uint64_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t le32(const Bytes& b, std::uint64_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }
std::uint64_t le64(const Bytes& b, std::uint64_t at) { return le32(b, at) | (std::uint64_t{le32(b, at + 4)} << 32); }
void put16(Bytes& b, std::uint64_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::uint64_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
void put64(Bytes& b, std::uint64_t at, std::uint64_t v) {
    put32(b, at, static_cast<std::uint32_t>(v));
    put32(b, at + 4, static_cast<std::uint32_t>(v >> 32));
}

// Where the structures of the FAT32 fixture lie, read from its boot sector.
struct Fat32Layout {
    std::uint64_t start = 0;  // partition's first sector
    std::uint64_t fat1 = 0, fat2 = 0;
    std::uint64_t spc = 0;
    std::uint64_t cluster0 = 0;     // sector where cluster 0 would lie
    std::uint64_t cellAreaEnd = 0;  // one past the last cluster the FAT has a cell for

    explicit Fat32Layout(const Bytes& b) : start(le32(b, 446 + 8)) {
        const std::uint64_t boot = start * 512;
        const std::uint64_t spf = le32(b, boot + 0x24);
        spc = b[boot + 13];
        fat1 = start + le16(b, boot + 14);
        fat2 = fat1 + spf;
        cluster0 = fat1 + b[boot + 16] * spf - 2 * spc;
        cellAreaEnd = cluster0 + spf * 128 * spc;
    }
    std::uint64_t clusterByte(std::uint64_t cluster) const { return (cluster0 + cluster * spc) * 512; }
    void setCell(Bytes& b, std::uint32_t cluster, std::uint32_t next) const {
        put32(b, fat1 * 512 + cluster * 4, next);
        put32(b, fat2 * 512 + cluster * 4, next);
    }
};

// The byte of the 32-byte FAT entry of a file: deleted or not, its first
// cluster and size as the manifest gives them.
std::uint64_t fatEntryOf(const Bytes& b, const test::ManifestEntry& e) {
    for (std::uint64_t at = 0; at + 32 <= b.size(); at += 32) {
        const std::uint8_t attr = b[at + 11];
        if ((b[at] == 0xE5) != e.deleted || b[at] == 0 || attr == 0x0F || (attr & 0x18) != 0) continue;
        const std::uint32_t cluster = le16(b, at + 26) | (le16(b, at + 20) << 16);
        if (cluster == e.self && le32(b, at + 28) == e.size) return at;
    }
    throw std::runtime_error("no FAT entry for " + e.path);
}

// The first bytes of `what` in `b` at or after `from`.
std::uint64_t find(const Bytes& b, const Bytes& what, std::uint64_t from = 0) {
    const auto it = std::search(b.begin() + static_cast<std::ptrdiff_t>(from), b.end(), what.begin(), what.end());
    if (it == b.end()) throw std::runtime_error("pattern not found");
    return static_cast<std::uint64_t>(it - b.begin());
}

// A text as the scanning log writes it: UTF-16 form with a one-byte length.
Bytes logText(const std::string& ascii) {
    Bytes out{0xFF, 0xFE, 0xFF, static_cast<std::uint8_t>(ascii.size())};
    for (char c : ascii) out.insert(out.end(), {static_cast<std::uint8_t>(c), 0});
    return out;
}

struct Env {
    test::TempDir dir;
    std::string image = dir.file("damaged.img");
    std::string dest = dir.file("recovered");
    std::string dest2 = dir.file("recovered2");
    std::string log = dir.file("scan.kvl");

    // One salvage-cli run with the image attached (not quiet: its notes on
    // standard error are part of what is checked).
    test::CommandResult cli(const std::string& args) const {
        return test::runCommand("timeout " + std::to_string(kTimeoutSeconds) + " " +
                                shellQuote(test::binPath("salvage-cli")) + " --image " + shellQuote(image) + " " +
                                args);
    }
    std::string disk() const { return shellQuote(image); }
    // The bytes of the files one save wrote.
    static std::uint64_t bytesBelow(const std::string& folder) {
        std::uint64_t total = 0;
        if (!fsys::exists(folder)) return 0;
        for (const auto& e : fsys::recursive_directory_iterator(folder))
            if (e.is_regular_file()) total += e.file_size();
        return total;
    }
};

struct Command {
    std::string args;  // after "--image IMAGE"; {disk}, {dest}, {dest2}, {log} are filled in
    // A save of a fixture that holds typed files of random bytes exits 3:
    // their content check finds them damaged.
    int exitCode;
    std::string says;  // in stdout or stderr; empty: anything
};

struct DamageCase {
    const char* what;
    const char* fixture;
    // Patches the image's bytes; may grow the image (sparse) afterwards.
    std::function<void(Bytes&, Env&)> damage;
    std::vector<Command> commands;
    // Further checks after the commands ran, with each one's result.
    std::function<void(const Env&, const std::vector<test::CommandResult>&)> check;
};

std::string filled(std::string args, const Env& env) {
    auto replace = [&args](const std::string& key, const std::string& value) {
        for (auto at = args.find(key); at != std::string::npos; at = args.find(key, at + value.size()))
            args.replace(at, key.size(), value);
    };
    replace("{disk}", env.disk());
    replace("{dest}", shellQuote(env.dest));
    replace("{dest2}", shellQuote(env.dest2));
    replace("{log}", shellQuote(env.log));
    return args;
}

const test::ManifestEntry& entryOf(const char* fixture, const std::string& path) {
    static std::map<std::string, test::Manifest> manifests;
    auto [it, added] = manifests.try_emplace(fixture);
    if (added) it->second = test::loadManifest(fixture);
    const auto* e = it->second.volumes.at(0).find(path);
    if (!e) throw std::runtime_error("no " + path + " in " + fixture);
    return *e;
}

// The fat32 fixture's MBR entry made to run 2^31 sectors on, past the end of
// the disk, and a deleted file's size made 0xFFFFFFFF. On a disk of 4 GiB or
// more the FAT listing takes that entry as a file; the save must stop where
// the volume's clusters end.
void mbrPastTheEndAndHugeFile(Bytes& b, Env&) {
    put32(b, 446 + 12, 0x80000000u);
    put32(b, fatEntryOf(b, entryOf("fat32", "/deleted root file.txt")) + 28, 0xFFFFFFFFu);
}
constexpr std::uint64_t kTableEnd = 2048 + 0x80000000ull;
// A disk just over 4 GiB (sparse): the 40 MiB image with empty space behind it.
constexpr std::uint64_t kLargeDiskSectors = (4ull << 30) / 512 + 16384;

void checkCutNote(const test::CommandResult& drives, std::uint64_t diskSectors) {
    EXPECT_NE(drives.out.find("start 2048  end " + std::to_string(diskSectors) + "\n"), std::string::npos)
        << drives.out;
    EXPECT_NE(
        drives.out.find("cut to the disk's end: its partition table entry gives end " + std::to_string(kTableEnd) +
                        ", past the disk's " + std::to_string(diskSectors) + " sectors"),
        std::string::npos)
        << drives.out;
}

void checkDrivesJson(const test::CommandResult& drives, std::uint64_t diskSectors) {
    const auto disk = nlohmann::json::parse(drives.out).at("disks").at(0);
    const auto part = disk.at("partitions").at(0);
    EXPECT_EQ(disk.at("totalSectors"), diskSectors);
    EXPECT_EQ(part.at("endSector"), diskSectors);
    EXPECT_EQ(part.at("tableEndSector"), kTableEnd);
}

// The one ledger line of a save's JSON that is not a damaged file (the
// fixtures' typed files of random bytes are), checked for its outcome,
// reason and the size kept.
void expectOneNotWhole(const std::string& json, const std::string& path, const std::string& outcome,
                       const std::string& reason, std::uint64_t written) {
    const auto summary = nlohmann::json::parse(json);
    std::vector<nlohmann::json> lines;
    for (const auto& f : summary.at("notWhole"))
        if (f.at("outcome") != "damaged") lines.push_back(f);
    ASSERT_EQ(lines.size(), 1u) << summary.at("notWhole").dump(1);
    EXPECT_TRUE(lines[0].at("path").get<std::string>().ends_with(path)) << lines[0].dump();
    EXPECT_EQ(lines[0].at("outcome"), outcome);
    EXPECT_EQ(lines[0].at("reason"), reason);
    EXPECT_EQ(lines[0].at("written"), written);
    std::uint64_t counted = 0;
    for (const auto& [key, n] : summary.at("outcomes").items()) counted += n.get<std::uint64_t>();
    EXPECT_EQ(counted, summary.at("filesTotal"));
}

// The save of the disk mbrPastTheEndAndHugeFile made: the deleted file of
// 0xFFFFFFFF bytes is the one file cut short (a size past the volume does not
// drop it), and ends with the last cluster the FAT has a cell for; on its way
// there it passes over the clusters live files own, up to the disk's end
// where that comes first.
void checkHugeDeletedFileCut(const Env& env, const test::CommandResult& save, std::uint64_t diskSectors) {
    const auto summary = nlohmann::json::parse(save.out);
    EXPECT_EQ(summary.at("filesCutAtVolumeEnd"), 1);
    EXPECT_EQ(summary.at("filesFailed"), 0);
    EXPECT_TRUE(summary.at("errors").empty());
    EXPECT_EQ(summary.at("outcomes").at("short"), 1);
    // Beside the one file cut short, only the fixture's typed files of
    // random bytes, which their content check finds damaged.
    std::vector<nlohmann::json> shortFiles;
    for (const auto& f : summary.at("notWhole"))
        if (f.at("outcome") != "damaged") shortFiles.push_back(f);
    ASSERT_EQ(shortFiles.size(), 1u);
    EXPECT_EQ(shortFiles.at(0).at("reason"), "past the end of the volume");
    const Bytes original = test::readFile(test::fixturePath("fat32.img"));
    const Fat32Layout fat(original);
    const auto& e = entryOf("fat32", "/deleted root file.txt");
    std::uint64_t freeClusters = 0;
    const std::uint64_t end = std::min<std::uint64_t>(fat.cellAreaEnd, diskSectors);
    for (std::uint64_t c = e.self; fat.cluster0 + (c + 1) * fat.spc <= end; ++c)
        if ((le32(original, fat.fat1 * 512 + c * 4) & 0x0FFFFFFF) == 0) ++freeClusters;
    const std::uint64_t cut = freeClusters * fat.spc * 512;
    bool found = false;
    for (const auto& f : fsys::recursive_directory_iterator(env.dest))
        if (f.is_regular_file() && f.file_size() == cut) found = true;
    EXPECT_TRUE(found) << "no file of " << cut << " bytes";
}

constexpr const char* kLongNtfsName = "/Documents/A rather long file name with ünïcödé characters in it.txt";

// The byte where the $DATA attribute of a file of the NTFS fixture begins.
std::uint64_t ntfsDataAttribute(const Bytes& b, const std::string& path) {
    const std::uint64_t mft = le64(b, 0x30) * b[13] * 512;
    const std::uint64_t record = mft + entryOf("ntfs", path).self * 1024;
    std::uint64_t attr = record + le16(b, record + 20);
    while (le32(b, attr) != 0x80) attr += le32(b, attr + 4);
    return attr;
}

// The NTFS fixture's resident file at `path` with its $FILE_NAME made one
// character long, "/"; `folder` is its folder as `ls` takes it.
DamageCase ntfsFileNamedSlash(const std::string& path, const std::string& folder) {
    const std::string parent = path.substr(0, path.rfind('/') + 1);
    return {path == "/small.txt" ? "NTFS root file named \"/\"" : "NTFS file named \"/\" in a folder",
            "ntfs",
            [path](Bytes& b, Env&) {
                const std::uint64_t mft = le64(b, 0x30) * b[13] * 512;
                const std::uint64_t record = mft + entryOf("ntfs", path).self * 1024;
                std::uint64_t attr = record + le16(b, record + 20);
                while (le32(b, attr) != 0x30) attr += le32(b, attr + 4);
                const std::uint64_t name = attr + le16(b, attr + 20);
                b[name + 0x40] = 1;
                put16(b, name + 0x42, '/');
            },
            {{"ls {disk} " + folder, 0, " _  "}, {"save {disk} --dest {dest} --json", 3, ""}},
            [path, parent](const Env& env, const std::vector<test::CommandResult>& r) {
                const auto summary = nlohmann::json::parse(r[1].out);
                // Counted with the others, and nothing beside the fixture's
                // damaged files of random bytes is not whole.
                const test::Manifest manifest = test::loadManifest("ntfs");
                const auto& entries = manifest.volumes.at(0).entries;
                EXPECT_EQ(summary.at("filesTotal"),
                          std::count_if(entries.begin(), entries.end(), [](const auto& e) { return !e.folder; }));
                for (const auto& f : summary.at("notWhole")) EXPECT_EQ(f.at("outcome"), "damaged") << f.dump();
                const auto hashes = test::hashesBelow(env.dest);
                ASSERT_TRUE(hashes.contains(parent + "_"));
                EXPECT_EQ(hashes.at(parent + "_"), entryOf("ntfs", path).sha256);
            }};
}

// A Basic scanning log of the fixture (`selection`: "-p 1" or "") whose
// byte limit, the last of its target's five sector and byte fields, says
// 4 KiB: short of the volume it was read from.
DamageCase logWithShortByteLimit(const char* fixture, const std::string& selection) {
    return {fixture == std::string("fat32") ? "scanning log whose byte limit is short of its FAT32 volume"
                                            : "scanning log whose byte limit is short of its NTFS volume",
            fixture,
            [selection](Bytes& b, Env& env) {
                ASSERT_EQ(env.cli("basic " + env.disk() + " " + selection + " --log " + shellQuote(env.log)).exitCode, 0);
                // The first partition, else the whole image; the limit a
                // scan sets is the disk's end.
                const bool partition = !selection.empty();
                const std::uint64_t start = partition ? le32(b, 446 + 8) : 0;
                const std::uint64_t end = partition ? start + le32(b, 446 + 12) : b.size() / 512;
                Bytes target(40);
                put64(target, 0, start);
                put64(target, 8, end);
                put64(target, 16, start);
                put64(target, 24, end);
                put64(target, 32, std::max<std::uint64_t>(end, b.size() / 512) * 512);
                Bytes log = test::readFile(env.log);
                put64(log, find(log, target) + 32, 4096);
                test::writeFile(env.log, log);
            },
            // Refused whole: no file is written, none is listed.
            {{"ls --log {log} Root", 1, "scanning log file is invalid"},
             {"save --log {log} --dest {dest} --json", 1, "scanning log file is invalid"}},
            [](const Env& env, const std::vector<test::CommandResult>&) {
                EXPECT_EQ(Env::bytesBelow(env.dest), 0u);
                EXPECT_FALSE(fsys::exists(env.dest) && !fsys::is_empty(env.dest));
            }};
}

const std::vector<DamageCase>& damageCases() {
    static const std::vector<DamageCase> cases = {
        // A size that disagrees with the allocation: what the chain covers
        // is written, kept under its marked name, and counted short.
        {"FAT file of 8 MiB over its 2-cluster chain",
         "fat32",
         [](Bytes& b, Env&) {
             put32(b, fatEntryOf(b, entryOf("fat32", "/Documents/Letters/letter1.txt")) + 28, 8u << 20);
         },
         {{"ls {disk} -p 1 Root/Documents/Letters", 0, "letter1.txt"},
          {"save {disk} -p 1 --dest {dest} --json", 3, ""},
          {"cat {disk} -p 1 Root/Documents/Letters/letter1.txt > /dev/null", 3, "allocation shorter than its size"}},
         [](const Env& env, const std::vector<test::CommandResult>& r) {
             expectOneNotWhole(r[1].out, "/Documents/Letters/letter1.txt.incomplete", "short",
                               "allocation shorter than its size", 1024);
             const fsys::path letters = fsys::path(env.dest) / "Documents" / "Letters";
             EXPECT_FALSE(fsys::exists(letters / "letter1.txt"));
             // Its own two clusters: the file's 900 bytes, then the rest of its last cluster.
             const Bytes kept = test::readFile((letters / "letter1.txt.incomplete").string());
             const Bytes original = test::readFile(test::fixturePath("fat32.img"));
             const Fat32Layout fat(original);
             ASSERT_EQ(kept.size(), 1024u);
             EXPECT_TRUE(std::equal(kept.begin(), kept.end(), original.begin() + fat.clusterByte(148)));
         }},
        {"NTFS file whose real size is 8 MiB over 4 KiB of runs",
         "ntfs",
         [](Bytes& b, Env&) { put64(b, ntfsDataAttribute(b, kLongNtfsName) + 48, 8u << 20); },
         // Deep Search finds it twice (its record, an index record): the
         // second finding is not written again beside the short file.
         {{"save {disk} --dest {dest} --json", 3, ""},
          {"save {disk} --deep --fs NTFS --dest {dest2} --json", 3, ""},
          {"cat {disk} 'Root" + std::string(kLongNtfsName) + "' > /dev/null", 3, "allocation shorter than its size"}},
         [](const Env& env, const std::vector<test::CommandResult>& r) {
             for (const auto& save : {r[0], r[1]})
                 expectOneNotWhole(save.out, std::string(kLongNtfsName) + ".incomplete", "short",
                                   "allocation shorter than its size", 4096);
             EXPECT_FALSE(fsys::exists(fsys::path(env.dest2) / fsys::path(kLongNtfsName).relative_path()));
         }},
        // A name no path can hold: listed and saved under the stand-in
        // name, its bytes its own, in the root (whose listing leaves out the
        // volume's own files) as in a folder.
        ntfsFileNamedSlash("/small.txt", "Root"),
        ntfsFileNamedSlash("/Old Stuff/sub/c.txt", "'Root/Old Stuff/sub'"),
        {"live FAT file of 0xFFFFFFFF bytes",
         "fat32",
         [](Bytes& b, Env&) { put32(b, fatEntryOf(b, entryOf("fat32", "/README.TXT")) + 28, 0xFFFFFFFFu); },
         {{"ls {disk} -p 1 Root", 0, "README.TXT"}, {"save {disk} -p 1 --dest {dest} --json", 3, ""}},
         [](const Env&, const std::vector<test::CommandResult>& r) {
             expectOneNotWhole(r[1].out, "/README.TXT.incomplete", "short", "allocation shorter than its size", 1024);
         }},
        // Files past the end of a truncated image: not written, named, with
        // why; nothing under their own names.
        {"exFAT image cut after 6,000 sectors, as an interrupted copy leaves it",
         "deep_exfat_bigdir",
         [](Bytes& b, Env&) { b.resize(6000 * 512); },
         {{"save {disk} --dest {dest} --json", 3, ""},
          {"save {disk} --dest {dest2}", 3, "8 files not written: past the end of the volume"},
          {"cat {disk} Root/DCIM/100CANON/IMG_0100.JPG > /dev/null", 1, "past the end of the volume"}},
         [](const Env& env, const std::vector<test::CommandResult>& r) {
             const auto summary = nlohmann::json::parse(r[0].out);
             std::uint64_t counted = 0;
             for (const auto& [key, n] : summary.at("outcomes").items()) counted += n.get<std::uint64_t>();
             EXPECT_EQ(counted, summary.at("filesTotal"));
             EXPECT_EQ(summary.at("outcomes").at("short"), 1);
             EXPECT_EQ(summary.at("outcomes").at("notWritten"), 8);
             const fsys::path folder = fsys::path(env.dest) / "DCIM" / "100CANON";
             // The one the cut runs through is kept as far as it goes; those
             // wholly past it are not there at all.
             EXPECT_FALSE(fsys::exists(folder / "IMG_0092.JPG"));
             EXPECT_EQ(fsys::file_size(folder / "IMG_0092.JPG.incomplete"), 4096u);
             for (int n = 93; n <= 100; ++n) {
                 const std::string name = "IMG_" + std::string(n < 100 ? "00" : "0") + std::to_string(n) + ".JPG";
                 EXPECT_FALSE(fsys::exists(folder / name)) << name;
                 EXPECT_FALSE(fsys::exists(folder / (name + ".incomplete"))) << name;
             }
         }},
        {"MBR sector count past the disk end, deleted file of 0xFFFFFFFF bytes, 4 GiB disk",
         "fat32",
         [](Bytes& b, Env& env) {
             mbrPastTheEndAndHugeFile(b, env);
             test::writeFile(env.image, b);
             fsys::resize_file(env.image, kLargeDiskSectors * 512);
         },
         // The file cut at the volume's end is short: a partial result.
         {{"drives", 0, ""}, {"drives --json", 0, ""}, {"save {disk} -p 1 --dest {dest} --json", 3, ""}},
         [](const Env& env, const std::vector<test::CommandResult>& r) {
             checkCutNote(r[0], kLargeDiskSectors);
             checkDrivesJson(r[1], kLargeDiskSectors);
             checkHugeDeletedFileCut(env, r[2], kLargeDiskSectors);
         }},
        {"MBR sector count past the disk end, deleted file of 0xFFFFFFFF bytes, 40 MiB disk",
         "fat32",
         mbrPastTheEndAndHugeFile,
         {{"drives", 0, ""}, {"drives --json", 0, ""}, {"save {disk} -p 1 --dest {dest} --json", 3, ""}},
         [](const Env& env, const std::vector<test::CommandResult>& r) {
             checkCutNote(r[0], 81920);
             checkDrivesJson(r[1], 81920);
             checkHugeDeletedFileCut(env, r[2], 81920);
         }},
        {"FAT chains that loop: a fragmented file and the root directory",
         "fat32",
         [](Bytes& b, Env&) {
             const Fat32Layout fat(b);
             fat.setCell(b, 280, 258);  // fragmented.bin's last cluster back to its first
             fat.setCell(b, 127, 2);    // the root's second cluster back to its first
         },
         {{"basic {disk} -p 1", 0, "  DCIM  [self 40]\n    100CANON"},
          {"ls {disk} -p 1 Root", 0, "fragmented.bin"},
          {"save {disk} -p 1 --dest {dest}", 3, "Errors: 0"}},
         [](const Env& env, const std::vector<test::CommandResult>& r) {
             // The root's listing ends where its chain comes round: the files
             // of both its clusters, each once.
             // The manifest is held here: a range-for over a member reached
             // through at() would not keep the temporary alive.
             const test::Manifest manifest = test::loadManifest("fat32");
             for (const auto& e : manifest.volumes.at(0).entries) {
                 if (e.folder || e.deleted || e.parentPath() != "") continue;
                 const auto at = r[1].out.find(e.name());
                 EXPECT_NE(at, std::string::npos) << e.name();
                 EXPECT_EQ(r[1].out.find(e.name(), at + 1), std::string::npos) << e.name();
             }
             // The broken chain is not followed: the file is read as one
             // stretch of its size.
             ASSERT_TRUE(fsys::exists(fsys::path(env.dest) / "fragmented.bin"));
             EXPECT_EQ(fsys::file_size(fsys::path(env.dest) / "fragmented.bin"), 7268u);
         }},
        {"FAT directory whose \"..\" is itself, and a directory chain back into its parent",
         "fat32",
         [](Bytes& b, Env&) {
             const Fat32Layout fat(b);
             const std::uint64_t dcim = fat.clusterByte(entryOf("fat32", "/DCIM").self);
             put16(b, dcim + 32 + 26, static_cast<std::uint32_t>(entryOf("fat32", "/DCIM").self));
             fat.setCell(b, static_cast<std::uint32_t>(entryOf("fat32", "/Documents/Letters").self),
                         static_cast<std::uint32_t>(entryOf("fat32", "/Documents").self));
         },
         // DCIM names no parent but itself: it is a lost folder. Letters'
         // chain stops at the folder it runs into: its own files only.
         {{"basic {disk} -p 1", 0, "  KVR_Miscellaneous  [self 268435455]\n"},
          {"ls {disk} -p 1 Root/KVR_Miscellaneous/DCIM", 0, ""},
          {"ls {disk} -p 1 Root/Documents/Letters", 0, "0 folders, 3 files (1 deleted)"},
          {"save {disk} -p 1 --dest {dest}", 3, "Errors: 0"}},
         [](const Env& env, const std::vector<test::CommandResult>&) {
             EXPECT_TRUE(fsys::exists(fsys::path(env.dest) / "KVR_Miscellaneous" / "DCIM"));
             EXPECT_TRUE(fsys::exists(fsys::path(env.dest) / "Documents" / "Letters" / "letter1.txt"));
         }},
        {"NTFS record whose run list runs past the volume end",
         "ntfs",
         [](Bytes& b, Env&) {
             // README.bin (record 67): one run, 1-byte length and 2-byte
             // cluster, moved to 16 clusters before the end and made 255
             // clusters long; its size made 1 TiB.
             const std::uint64_t attr = ntfsDataAttribute(b, "/README.bin");
             const std::uint64_t runs = attr + le16(b, attr + 32);
             ASSERT_EQ(b[runs], 0x21);
             b[runs + 1] = 0xFF;
             put16(b, runs + 2, 4096 - 16);
             put64(b, attr + 48, 1ull << 40);
         },
         {{"ls {disk} Root", 0, "README.bin"},
          {"save {disk} --dest {dest} --json", 3, ""},
          {"save {disk} --dest {dest2}", 3, "1 file saved short: past the end of the volume"},
          {"cat {disk} Root/README.bin > /dev/null", 3, "runs past the end of its volume"}},
         [](const Env& env, const std::vector<test::CommandResult>& r) {
             const auto summary = nlohmann::json::parse(r[1].out);
             EXPECT_EQ(summary.at("filesCutAtVolumeEnd"), 1);
             // 16 clusters of 8 sectors up to the end of the 16 MiB disk.
             // Kept short of its size: never under its own name.
             EXPECT_FALSE(fsys::exists(fsys::path(env.dest) / "README.bin"));
             EXPECT_EQ(fsys::file_size(fsys::path(env.dest) / "README.bin.incomplete"), 16u * 4096);
         }},
        {"exFAT name length longer than its entry set holds",
         "exfat",
         [](Bytes& b, Env&) {
             // README.txt's stream extension says 255 characters; its one
             // name entry holds 15.
             const std::uint64_t name = find(b, {0xC1, 0x00, 'R', 0, 'E', 0, 'A', 0, 'D', 0, 'M', 0, 'E', 0});
             ASSERT_EQ(b[name - 32], 0xC0);
             b[name - 32 + 3] = 255;
         },
         {{"ls {disk} Root", 0, "README.txt"}, {"save {disk} --dest {dest}", 3, "Errors: 0"}},
         [](const Env& env, const std::vector<test::CommandResult>&) {
             EXPECT_EQ(fsys::file_size(fsys::path(env.dest) / "README.txt"), entryOf("exfat", "/README.txt").size);
         }},
        {"exFAT file whose length says 1 TiB",
         "exfat",
         [](Bytes& b, Env&) {
             // README.txt's stream extension: ValidDataLength (8) and
             // DataLength (24) made 1 TiB, the entry set's checksum made
             // again over its file entry and two secondaries.
             const std::uint64_t name = find(b, {0xC1, 0x00, 'R', 0, 'E', 0, 'A', 0, 'D', 0, 'M', 0, 'E', 0});
             const std::uint64_t stream = name - 32, file = name - 64;
             ASSERT_EQ(b[file], 0x85);
             ASSERT_EQ(b[stream], 0xC0);
             put64(b, stream + 8, 1ull << 40);
             put64(b, stream + 24, 1ull << 40);
             std::uint32_t sum = 0;
             for (std::uint64_t i = 0; i < (b[file + 1] + 1u) * 32u; ++i)
                 if (i != 2 && i != 3) sum = (((sum << 15) | (sum >> 1)) + b[file + i]) & 0xFFFF;
             put16(b, file + 2, sum);
         },
         {{"save {disk} --dest {dest} --json", 3, ""}},
         [](const Env& env, const std::vector<test::CommandResult>& r) {
             // Cut where the volume ends, kept under its marked name, and
             // named both as not whole and as cut.
             expectOneNotWhole(r[0].out, "/README.txt.incomplete", "short", "past the end of the volume",
                               fsys::file_size(fsys::path(env.dest) / "README.txt.incomplete"));
             const auto summary = nlohmann::json::parse(r[0].out);
             EXPECT_EQ(summary.at("filesCutAtVolumeEnd"), 1);
             ASSERT_EQ(summary.at("cutFiles").size(), 1u);
             EXPECT_TRUE(summary.at("cutFiles")[0].at("keptAs").get<std::string>().ends_with("/README.txt.incomplete"));
             EXPECT_FALSE(fsys::exists(fsys::path(env.dest) / "README.txt"));
             EXPECT_LT(fsys::file_size(fsys::path(env.dest) / "README.txt.incomplete"), 16u << 20);
         }},
        {"extended partition chain that loops back to its first boot record",
         "mbr_extended",
         [](Bytes& b, Env&) {
             // The second boot record's link names the first (relative 0).
             const std::uint64_t base = le32(b, 446 + 16 + 8);
             const std::uint64_t second = base + le32(b, base * 512 + 446 + 16 + 8);
             ASSERT_NE(second, base);
             put32(b, second * 512 + 446 + 16 + 8, 0);
         },
         {{"drives --json", 0, ""}, {"save {disk} -p 3 --dest {dest}", 0, "Errors: 0"}},
         [](const Env&, const std::vector<test::CommandResult>& r) {
             // The primary and the two logicals before the loop.
             EXPECT_EQ(nlohmann::json::parse(r[0].out).at("disks").at(0).at("partitions").size(), 3u);
         }},
        logWithShortByteLimit("fat32", "-p 1"),
        logWithShortByteLimit("ntfs", ""),
        {"scanning log whose text length says 4 GiB",
         "exfat",
         [](Bytes&, Env& env) {
             ASSERT_EQ(env.cli("basic " + env.disk() + " --log " + shellQuote(env.log)).exitCode, 0);
             Bytes log = test::readFile(env.log);
             const std::uint64_t at = find(log, logText("README.txt"));
             // UTF-16 form, 32-bit length 0xFFFFFFFE.
             const Bytes huge{0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF};
             std::copy(huge.begin(), huge.end(), log.begin() + static_cast<std::ptrdiff_t>(at));
             test::writeFile(env.log, log);
         },
         {{"log info {log}", 1, ""}, {"ls --log {log} Root", 1, ""}},
         nullptr},
        {"scanning log whose entry count says 2^60",
         "exfat",
         [](Bytes&, Env& env) {
             ASSERT_EQ(env.cli("basic " + env.disk() + " --log " + shellQuote(env.log)).exitCode, 0);
             Bytes log = test::readFile(env.log);
             // The count follows the line that ends the tree section.
             Bytes endMark;
             for (char c : std::string("KVRWIN7SR2015/:*?\"<>|\r\n"))
                 endMark.insert(endMark.end(), {std::uint8_t(c), 0});
             put64(log, find(log, endMark) + endMark.size(), 1ull << 60);
             test::writeFile(env.log, log);
         },
         {{"ls --log {log} Root", 1, ""}, {"save --log {log} --dest {dest}", 1, ""}},
         nullptr},
        {"scanning log whose file size says 2^64 - 1",
         "exfat",
         [](Bytes&, Env& env) {
             ASSERT_EQ(env.cli("basic " + env.disk() + " --log " + shellQuote(env.log)).exitCode, 0);
             Bytes log = test::readFile(env.log);
             // The size text follows the name text.
             const Bytes name = logText("README.txt");
             const Bytes size = logText("1500");
             const std::uint64_t at = find(log, name) + name.size();
             ASSERT_TRUE(std::equal(size.begin(), size.end(), log.begin() + static_cast<std::ptrdiff_t>(at)));
             const Bytes huge = logText("18446744073709551615");
             log.erase(log.begin() + static_cast<std::ptrdiff_t>(at),
                       log.begin() + static_cast<std::ptrdiff_t>(at + size.size()));
             log.insert(log.begin() + static_cast<std::ptrdiff_t>(at), huge.begin(), huge.end());
             test::writeFile(env.log, log);
         },
         {{"save --log {log} --dest {dest} --json", 3, ""}},
         [](const Env& env, const std::vector<test::CommandResult>& r) {
             EXPECT_EQ(nlohmann::json::parse(r[0].out).at("filesCutAtVolumeEnd"), 1);
             // Cut at the end of the 16 MiB volume at the latest.
             // Cut at the end of the 16 MiB volume at the latest, and kept under its marked name.
             EXPECT_FALSE(fsys::exists(fsys::path(env.dest) / "README.txt"));
             EXPECT_LE(fsys::file_size(fsys::path(env.dest) / "README.txt.incomplete"), 16u << 20);
         }},
    };
    return cases;
}

class DamagedImage : public ::testing::TestWithParam<std::size_t> {};

std::string caseName(const ::testing::TestParamInfo<std::size_t>& info) {
    std::string name;
    bool upper = true;
    for (const char* p = damageCases().at(info.param).what; *p; ++p) {
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name.substr(0, 60) + "_" + std::to_string(info.param);
}

TEST_P(DamagedImage, EveryCommandEndsWithItsMessageOrItsPartialResult) {
    const DamageCase& c = damageCases().at(GetParam());
    SCOPED_TRACE(c.what);
    Env env;
    Bytes bytes = test::readFile(test::fixturePath(std::string(c.fixture) + ".img"));
    const std::uint64_t imageBytes = bytes.size();
    test::writeFile(env.image, bytes);
    c.damage(bytes, env);
    if (HasFatalFailure()) return;
    // A damage that grows the image writes it itself.
    if (fsys::file_size(env.image) == imageBytes) test::writeFile(env.image, bytes);

    std::vector<test::CommandResult> results;
    for (const Command& command : c.commands) {
        const std::string args = filled(command.args, env);
        SCOPED_TRACE(args);
        results.push_back(env.cli(args));
        const auto& r = results.back();
        ASSERT_NE(r.exitCode, kTimedOut) << "no end within " << kTimeoutSeconds << " s";
        EXPECT_EQ(r.exitCode, command.exitCode) << r.err << r.out.substr(0, 2000);
        EXPECT_LT(r.out.size(), kMaxOutput);
        EXPECT_LT(r.err.size(), kMaxOutput);
        // A refusal says why on one line.
        if (command.exitCode == 1) {
            EXPECT_NE(r.err.find("salvage-cli: "), std::string::npos) << r.err;
        }
        if (!command.says.empty()) {
            EXPECT_NE((r.out + r.err).find(command.says), std::string::npos) << r.out << r.err;
        }
        // No save writes more than the image holds.
        EXPECT_LE(Env::bytesBelow(env.dest), imageBytes);
        EXPECT_LE(Env::bytesBelow(env.dest2), imageBytes);
    }
    if (c.check && !HasFailure()) c.check(env, results);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedImage, ::testing::Range<std::size_t>(0, damageCases().size()), caseName);

}  // namespace
}  // namespace salvage
