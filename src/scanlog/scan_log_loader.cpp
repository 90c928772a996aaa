#include "scanlog/scan_log_loader.h"

#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "fs/driver.h"
#include "fs/entry_time_text.h"
#include "fs/params_checks.h"
#include "platform/device_registry.h"
#include "results/place_folder.h"
#include "scanlog/archive_file.h"
#include "scanlog/drive_match.h"
#include "scanlog/log_tables.h"

namespace salvage::scanlog {

namespace {

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool readParams(ArchiveReader& in, fs::PartitionParams& p) {
    std::uint32_t rootStart = 0, firstFat = 0, secondFat = 0;
    const bool ok = in.readD32(p.SPF) && in.readD32(p.SPC) && in.readD32(p.RootSectors) && in.readD32(rootStart) &&
                    in.readD32(p.ReserveSectors) && in.readQ64(p.Cluster0Start) && in.readD32(firstFat) &&
                    in.readD32(secondFat) && in.readQ64(p.mftStart) && in.readQ64(p.mftMirrStart) &&
                    in.readD32(p.mftSize) && in.readD32(p.indxSize);
    p.RootStart = rootStart;
    p.firstFAT = firstFat;
    p.secondFAT = secondFat;
    return ok;
}

bool readTarget(ArchiveReader& in, fs::ScanTarget& t) {
    std::string fileSystem, searchMode;
    if (!(in.readW16(t.diskNumber) && in.readD32(t.partitionNumber) && in.readStr(fileSystem) &&
          in.readStr(searchMode) && in.readQ64(t.firstSector) && in.readQ64(t.endSector) &&
          in.readQ64(t.partitionStart) && in.readQ64(t.partitionEnd) && in.readQ64(t.byteLimit)))
        return false;
    t.fileSystem = fileSystemKind(fileSystem);
    t.searchMode = searchModeFromName(searchMode);
    return true;
}

// The exFAT cell reader's values are not stored in a log; they follow from
// the stored ones (FatOffset in firstFAT, ClusterHeapOffset in
// Cluster0Start). The partition byte offset stays 0, for which the reader
// takes the target's first sector.
struct FolderRecord {
    std::string name;
    std::uint32_t self = 0;
    std::uint32_t parent = 0;
    std::uint64_t date = 0;
    std::uint64_t time = 0;
    std::uint32_t deleted = 0;
    std::uint64_t cluster0Start = 0;
    std::uint64_t fileCount = 0;
};

// Deep Search logs carry Cluster0Start; logs with the current format mark
// carry fileCount. Absent values are 0.
bool readFolderRecord(ArchiveReader& in, bool deep, bool withFileCount, FolderRecord& r) {
    r.cluster0Start = 0;
    r.fileCount = 0;
    return in.readStr(r.name) && in.readD32(r.self) && in.readD32(r.parent) && in.readQ64(r.date) &&
           in.readQ64(r.time) && in.readD32(r.deleted) && (!deep || in.readQ64(r.cluster0Start)) &&
           (!withFileCount || in.readQ64(r.fileCount));
}

// Rebuilds the results tree. Each line's leading tabs give its depth; the
// parent is the last item seen one level up, kept in `parents` by depth, so
// no line searches the tree. A depth more than one below the previous line
// (no item of depth one less since) hangs the item under the deepest item.
bool readTree(ArchiveReader& in, const ScanLogState& state, results::ScanRecords& records, std::uint64_t nodeCount,
              const LoadOptions& options) {
    const bool deep = state.deepSearch();
    const bool withFileCount = contains(state.formatMark, kFormatMark);
    results::PlaceOptions place;
    place.fileSystem = state.target.fileSystem;
    place.deepSearch = deep;
    results::ResultsTree& tree = records.tree;

    std::string line;
    FolderRecord record;
    if (!in.readLine(line)) return false;
    if (line == kTreeEndMark) return true;  // a log of an empty tree
    const results::TreeItem top = tree.insertItem(results::kNoItem, line, results::kRootImage);
    tree.setExpanded(top, true);
    // A top line of a single tab has no record after it.
    if (line != "\t" && !readFolderRecord(in, deep, withFileCount, record)) return false;

    std::vector<results::TreeItem> parents{top};  // parents[d - 1]: the parent for depth d
    std::uint64_t placed = 0;
    for (;;) {
        if (!in.readLine(line)) return false;
        if (line == kTreeEndMark) return true;
        std::size_t depth = 0;
        while (depth < line.size() && line[depth] == '\t') ++depth;
        const std::string text = line.substr(depth);
        if (!readFolderRecord(in, deep, withFileCount, record)) return false;
        depth = std::max<std::size_t>(depth, 1);
        depth = std::min(depth, parents.size());
        const results::TreeItem parent = parents[depth - 1];

        results::DirRecord dir;
        dir.Name = record.name;
        dir.self = record.self;
        dir.parent = record.parent;
        dir.date = record.date;
        dir.time = record.time;
        dir.Deleted = record.deleted != 0;
        dir.Cluster0Start = record.cluster0Start;
        dir.File_Count = record.fileCount;
        const std::size_t before = tree.itemCount();
        results::TreeItem item = results::placeFolder(records, place, parent, dir);
        if (item == results::kNoItem) {
            item = parent;  // not placed: what hangs below it goes to its parent
        } else if (tree.itemCount() > before) {
            // A new item: shown with the text it was saved with, and with the
            // node values placing does not carry whole.
            if (!text.empty()) tree.setText(item, text);
            tree.updateFolderNode(item, [&](results::FolderNode& n) {
                if (!record.name.empty()) n.name = record.name;
                n.date = record.date;
                n.time = record.time;
                n.deleted = record.deleted;
                n.fileCount = record.fileCount;
            });
        }
        parents.resize(depth);
        parents.push_back(item);
        ++placed;
        if (options.progress) options.progress(placed, nodeCount);
    }
}

// Seven texts per record: parent|sector|, name, size, dateTime, date,
// parent, time; then a 32-bit 1. A number that does not read as an unsigned
// decimal makes the log damaged.
bool readEntries(ArchiveReader& in, results::EntryVector& entries) {
    std::uint64_t count = 0;
    if (!in.readQ64(count)) return false;
    std::string key, size, parent;
    for (std::uint64_t i = 0; i < count; ++i) {
        results::EntryRecord r;
        results::EntryTimeTexts times;
        if (!(in.readStr(key) && in.readStr(r.name) && in.readStr(size) && in.readStr(times.dateTime) &&
              in.readStr(times.date) && in.readStr(parent) && in.readStr(times.time)))
            return false;
        const auto bar = key.find('|');
        if (bar == std::string::npos || key.empty() || key.back() != '|') return false;
        const auto keyParent = parseDecimal(std::string_view(key).substr(0, bar));
        const auto sector = parseDecimal(std::string_view(key).substr(bar + 1, key.size() - bar - 2));
        const auto parentValue = parseDecimal(parent);
        const auto sizeValue = parseDecimal(size);
        if (!keyParent || !sector || !parentValue || !sizeValue) return false;
        r.parent = *parentValue;
        r.sector = *sector;
        r.size = *sizeValue;
        fs::setEntryTimeFromTexts(r, std::move(times));
        entries.add(std::move(r));
    }
    std::uint32_t end = 0;
    return in.readD32(end);
}

// The trailer with the records' marks. Every log this program writes with
// file records has it, right after the last section: one with the current
// format mark that ends before it was cut short. An older log may end
// without it (its records stay unmarked); a trailer that is there must be
// whole and count the records the log holds.
bool readEntryFlags(ArchiveReader& in, bool required, results::EntryVector& entries) {
    if (in.atEnd()) return !required;
    std::string mark;
    std::uint64_t count = 0;
    if (!in.readStr(mark) || mark != kEntryFlagsMark || !in.readQ64(count) || count != entries.size()) return false;
    std::vector<std::uint16_t> flags;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint16_t f = 0;
        if (!in.readW16(f)) return false;
        flags.push_back(f);
    }
    for (std::size_t i = 0; i < flags.size(); ++i) {
        entries.update(i, [f = flags[i]](results::EntryRecord& r) {
            r.deleted = (f & entry_flag::Deleted) != 0;
            r.noFatChain = (f & entry_flag::NoFatChain) != 0;
        });
    }
    return true;
}

// The marked trailers after the last section, in the order they are
// written: the source's sector size (only for sectors other than 512 bytes)
// and the mark of a stopped scan. A log without one was taken from 512-byte
// sectors / by a scan that ran to its end. A trailer cut short, or bytes
// that are no trailer, make the log damaged: false.
bool readTrailers(ArchiveReader& in, ScanLogState& s) {
    while (!in.atEnd()) {
        std::string mark;
        if (!in.readStr(mark)) return false;
        if (mark == kSectorSizeMark) {
            std::uint32_t bytes = 0;
            if (!in.readD32(bytes)) return false;
            if (bytes == 4096) s.sectorSize = bytes;
        } else if (mark == kStoppedScanMark) {
            StoppedScan stopped;
            if (!in.readQ64(stopped.sector) || !in.readQ64(stopped.endSector)) return false;
            s.stopped = stopped;
        } else {
            return false;
        }
    }
    return in.ok();
}

}  // namespace

namespace {

LoadStatus readInto(ArchiveReader& in, const LoadOptions& options, results::ScanRecords& records, LoadedScanLog& r) {
    ScanLogState& s = r.state;

    // 1. Header. The Basic loader also takes a log whose first text is
    // itself the (older) format mark.
    std::string first;
    if (!in.readStr(first)) return LoadStatus::InvalidLog;
    if (options.screen != kDeepScreen && contains(first, "VRWIN7SR")) {
        s.formatMark = kOlderFormatMark;
    } else {
        s.selectionKind = first;
        if (!in.readStr(s.formatMark)) return LoadStatus::InvalidLog;
    }
    if (!contains(s.formatMark, kFormatMarkKey)) return LoadStatus::InvalidLog;
    if (!in.readStr(s.diskModel) || !in.readD32(s.screen)) return LoadStatus::InvalidLog;
    if (s.screen != kBasicScreen && s.screen != kDeepScreen) return LoadStatus::MediaMoved;
    if (options.screen != 0 && s.screen != options.screen) {
        r.handOverScreen = s.screen;
        return LoadStatus::HandOver;
    }

    // 2. Drive reference.
    std::string form;
    if (!in.readStr(form)) return LoadStatus::InvalidLog;
    std::optional<std::uint16_t> foundDisk;
    if (form == "LOG") {
        s.drive.kind = DriveReference::Kind::Logical;
        if (!in.readStr(s.drive.volumePath) || !in.readQ64(s.drive.partitionEnd)) return LoadStatus::InvalidLog;
        if (options.drives && !matchVolume(s.drive.volumePath, s.drive.partitionEnd, options.drives->volumeList))
            return LoadStatus::MediaMoved;
    } else if (form == "PHY") {
        s.drive.kind = DriveReference::Kind::Physical;
        if (!in.readStr(s.drive.diskIdentity) || !in.readW16(s.drive.diskNumber)) return LoadStatus::InvalidLog;
        if (options.drives) {
            foundDisk = matchDiskIdentity(s.drive.diskIdentity, options.drives->diskIdentities);
            if (!foundDisk) return LoadStatus::MediaMoved;
        }
    } else {
        return LoadStatus::InvalidLog;
    }

    // 3 to 5. Scan target and both parameter records.
    std::string targetFileSystem;
    if (!readTarget(in, s.target) || !readParams(in, s.workingParams) || !readParams(in, s.target.targetParams) ||
        !in.readStr(targetFileSystem))
        return LoadStatus::InvalidLog;
    s.targetFileSystem = fileSystemKind(targetFileSystem);
    s.target.selectionKind = selectionKindFromName(s.selectionKind);
    if (const fs::Driver* d = fs::driverFor(s.target.fileSystem))
        d->restoreLoggedParams(s.workingParams, s.target.firstSector);
    if (const fs::Driver* d = fs::driverFor(s.targetFileSystem))
        d->restoreLoggedParams(s.target.targetParams, s.target.firstSector);
    // A log is outside input: sizes the readers loop over are checked as a
    // boot sector's would be, so that one changed byte cannot send a listing
    // over billions of sectors.
    if (!fs::usableParams(s.target.fileSystem, s.workingParams) ||
        !fs::usableParams(s.targetFileSystem, s.target.targetParams))
        return LoadStatus::InvalidLog;
    // Every read of the volume stops at the byte limit, which a scan sets at
    // or past its target's end: a limit short of it is a damaged one, and
    // would leave every file of the log unreadable or unlisted.
    if (s.target.byteLimit != 0 && s.target.byteLimit / kSectorSize < s.target.endSector) return LoadStatus::InvalidLog;
    if (s.drive.kind == DriveReference::Kind::Logical) {
        s.target.devicePath = s.drive.volumePath;
    } else {
        if (foundDisk) s.target.diskNumber = *foundDisk;
        s.target.devicePath = platform::physicalDrivePath(s.target.diskNumber);
    }

    // 6. Deep Search FAT file systems.
    if (hasFileSystemSection(s) && !readFileSystemTable(in, s.fileSystems)) return LoadStatus::InvalidLog;

    // 7 to 9. The folder tree.
    if (!in.readQ64(r.nodeCount) || !readTree(in, s, records, r.nodeCount, options)) return LoadStatus::InvalidLog;

    // 10. exFAT and NTFS files.
    if (hasEntrySection(s) && !readEntries(in, records.entries)) return LoadStatus::InvalidLog;
    // 11. Deep Search partition context.
    if (hasPartitionContextSection(s) && !readPartitionContextTable(in, s.partitionContext))
        return LoadStatus::InvalidLog;
    // 12, 13.
    if (!in.readStr(s.scanDescription) || !in.readQ64(s.volumeStart)) return LoadStatus::InvalidLog;
    // A log is whole or refused: every trailer the log holds or must hold
    // is read to its end before the results are given.
    if (hasEntrySection(s) && !readEntryFlags(in, contains(s.formatMark, kFormatMark), records.entries))
        return LoadStatus::InvalidLog;
    if (!readTrailers(in, s)) return LoadStatus::InvalidLog;

    // The tree keeps the order it was saved in; the screen sorts the top
    // item's children when it shows the results.
    return LoadStatus::Loaded;
}

}  // namespace

LoadedScanLog readScanLog(ArchiveReader& in, const LoadOptions& options, results::ScanRecords& into) {
    LoadedScanLog r;
    r.status = readInto(in, options, into, r);
    if (!r.loaded()) into.clearAll();
    return r;
}

LoadedScanLog readScanLog(ArchiveReader& in, const LoadOptions& options) {
    auto records = std::make_unique<results::ScanRecords>();
    LoadedScanLog r = readScanLog(in, options, *records);
    if (r.loaded()) r.records = std::move(records);
    return r;
}

namespace {

// A read error of the device is damage like any other.
template <typename... Into>
LoadedScanLog loadFile(const std::string& path, const LoadOptions& options, Into&... into) {
    FileSource source;
    if (!source.open(path)) {
        LoadedScanLog r;
        r.status = LoadStatus::CannotOpen;
        return r;
    }
    ArchiveReader in(source);
    LoadedScanLog r = readScanLog(in, options, into...);
    if (r.loaded() && source.failed()) {
        r.status = LoadStatus::InvalidLog;
        r.records.reset();
        (into.clearAll(), ...);
    }
    return r;
}

}  // namespace

LoadedScanLog loadScanLog(const std::string& path, const LoadOptions& options) { return loadFile(path, options); }

LoadedScanLog loadScanLog(const std::string& path, const LoadOptions& options, results::ScanRecords& into) {
    return loadFile(path, options, into);
}

ScanLogHeader readScanLogHeader(ArchiveReader& in) {
    ScanLogHeader h;
    if (!in.readStr(h.selectionKind) || !in.readStr(h.formatMark) || !in.readStr(h.diskModel) || !in.readD32(h.screen))
        return h;
    if (!contains(h.formatMark, kFormatMarkKey)) return h;
    if (h.screen != kBasicScreen && h.screen != kDeepScreen) return h;
    h.status = ScanLogHeader::Status::Valid;
    return h;
}

ScanLogHeader readScanLogHeader(const std::string& path) {
    FileSource source;
    if (!source.open(path)) {
        ScanLogHeader h;
        h.status = ScanLogHeader::Status::CannotOpen;
        return h;
    }
    ArchiveReader in(source);
    return readScanLogHeader(in);
}

}  // namespace salvage::scanlog
