#include "scanlog/scan_log_writer.h"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "fs/entry_time_text.h"
#include "scanlog/archive_file.h"
#include "scanlog/log_tables.h"

namespace salvage::scanlog {

namespace {

void writeParams(ArchiveWriter& out, const fs::PartitionParams& p) {
    out.writeD32(p.SPF);
    out.writeD32(p.SPC);
    out.writeD32(p.RootSectors);
    // FAT locations of a volume beyond 2^32 sectors keep their low halves;
    // the loader rebases them on the volume's first sector.
    out.writeD32(static_cast<std::uint32_t>(p.RootStart));
    out.writeD32(p.ReserveSectors);
    out.writeQ64(p.Cluster0Start);
    out.writeD32(static_cast<std::uint32_t>(p.firstFAT));
    out.writeD32(static_cast<std::uint32_t>(p.secondFAT));
    out.writeQ64(p.mftStart);
    out.writeQ64(p.mftMirrStart);
    out.writeD32(p.mftSize);
    out.writeD32(p.indxSize);
}

void writeFolderRecord(ArchiveWriter& out, const results::FolderNode& node, bool deepSearch) {
    out.writeStr(node.name);
    out.writeD32(node.self);
    out.writeD32(node.parent);
    out.writeQ64(node.date);
    out.writeQ64(node.time);
    out.writeD32(node.deleted);
    if (deepSearch) out.writeQ64(node.Cluster0Start);
    out.writeQ64(node.fileCount);
}

// Every item in pre-order: an item, then its children in tree order, each
// with its own children before the next sibling. An explicit stack, so a
// tree as deep as a damaged disk makes it cannot exhaust the call stack.
void writeTree(ArchiveWriter& out, const results::ResultsTree& tree, bool deepSearch) {
    struct Pending {
        results::TreeItem item;
        std::size_t depth;
    };
    std::vector<Pending> stack;
    const auto roots = tree.rootItems();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it) stack.push_back({*it, 0});
    bool first = true;
    std::string line;
    while (!stack.empty()) {
        const Pending p = stack.back();
        stack.pop_back();
        line.assign(p.depth, '\t');
        line += lineText(tree.text(p.item));
        out.writeLine(line);
        if (first) {
            // The top item's record is fixed.
            results::FolderNode top;
            top.name = kRootItemRecordName;
            writeFolderRecord(out, top, deepSearch);
            first = false;
        } else {
            // An item without a FolderNode goes with an empty, all-zero record.
            writeFolderRecord(out, tree.folderNode(p.item).value_or(results::FolderNode{}), deepSearch);
        }
        const auto children = tree.children(p.item);
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, p.depth + 1});
    }
}

// Returns each record's marks, for the trailer.
std::vector<std::uint16_t> writeEntries(ArchiveWriter& out, const results::EntryVector& entries) {
    const std::vector<results::EntryRecord> records = entries.records();
    out.writeQ64(records.size());
    std::vector<std::uint16_t> flags;
    flags.reserve(records.size());
    std::string text;
    for (const auto& r : records) {
        flags.push_back(static_cast<std::uint16_t>((r.deleted ? entry_flag::Deleted : 0) |
                                                   (r.noFatChain ? entry_flag::NoFatChain : 0)));
        text.clear();
        fmt::format_to(std::back_inserter(text), "{}|{}|", r.parent, r.sector);
        out.writeStr(text);
        out.writeStr(r.name);
        text.clear();
        fmt::format_to(std::back_inserter(text), "{}", r.size);
        out.writeStr(text);
        const results::EntryTimeTexts times = fs::entryTimeTexts(r);
        out.writeStr(times.dateTime);
        out.writeStr(times.date);
        text.clear();
        fmt::format_to(std::back_inserter(text), "{}", r.parent);
        out.writeStr(text);
        out.writeStr(times.time);
    }
    out.writeD32(1);
    return flags;
}

void writeEntryFlags(ArchiveWriter& out, const std::vector<std::uint16_t>& flags) {
    out.writeStr(kEntryFlagsMark);
    out.writeQ64(flags.size());
    for (const std::uint16_t f : flags) out.writeW16(f);
}

}  // namespace

std::string lineText(const std::string& itemText) {
    std::string text = itemText;
    for (char& c : text)
        if (c == '\t' || c == '\r' || c == '\n') c = ' ';
    return text;
}

void writeScanLog(ArchiveWriter& out, const ScanLogState& state, const results::ResultsTree& tree,
                  const results::EntryVector& entries) {
    const bool deep = state.deepSearch();
    // 1. Header.
    out.writeStr(state.selectionKind);
    out.writeStr(kFormatMark);
    out.writeStr(state.diskModel);
    out.writeD32(state.screen);
    // 2. Drive reference.
    if (state.drive.kind == DriveReference::Kind::Logical) {
        out.writeStr("LOG");
        out.writeStr(state.drive.volumePath);
        out.writeQ64(state.drive.partitionEnd);
    } else {
        out.writeStr("PHY");
        out.writeStr(state.drive.diskIdentity);
        out.writeW16(state.drive.diskNumber);
    }
    // 3. Scan target.
    const fs::ScanTarget& t = state.target;
    out.writeW16(t.diskNumber);
    out.writeD32(t.partitionNumber);
    out.writeStr(fileSystemName(t.fileSystem));
    out.writeStr(searchModeName(t.searchMode));
    out.writeQ64(t.firstSector);
    out.writeQ64(t.endSector);
    out.writeQ64(t.partitionStart);
    out.writeQ64(t.partitionEnd);
    out.writeQ64(t.byteLimit);
    // 4, 5. Both parameter records.
    writeParams(out, state.workingParams);
    writeParams(out, t.targetParams);
    out.writeStr(fileSystemName(state.targetFileSystem));
    // 6. Deep Search FAT file systems.
    if (hasFileSystemSection(state)) writeFileSystemTable(out, state.fileSystems);
    // 7 to 9. Node count, the folder tree, its end mark.
    out.writeQ64(tree.folderNodeCount());
    writeTree(out, tree, deep);
    out.writeLine(kTreeEndMark);
    // 10. exFAT and NTFS files.
    std::vector<std::uint16_t> entryFlags;
    if (hasEntrySection(state)) entryFlags = writeEntries(out, entries);
    // 11. Deep Search partition context.
    if (hasPartitionContextSection(state)) writePartitionContextTable(out, state.partitionContext);
    // 12, 13.
    out.writeStr(state.scanDescription);
    out.writeQ64(state.volumeStart);
    if (hasEntrySection(state)) writeEntryFlags(out, entryFlags);
    if (state.sectorSize != 512) {
        out.writeStr(kSectorSizeMark);
        out.writeD32(state.sectorSize);
    }
    if (state.stopped) {
        out.writeStr(kStoppedScanMark);
        out.writeQ64(state.stopped->sector);
        out.writeQ64(state.stopped->endSector);
    }
}

SaveResult saveScanLog(const std::string& path, const ScanLogState& state, const results::ScanRecords& records) {
    SaveResult result;
    FileSink sink;
    if (!sink.open(path)) {
        result.status = SaveResult::Status::CannotCreate;
        result.errorText = sink.errorText();
        return result;
    }
    {
        ArchiveWriter out(sink);
        writeScanLog(out, state, records.tree, records.entries);
        out.flush();
    }
    if (!sink.close()) {
        result.status = SaveResult::Status::WriteFailed;
        result.errorText = sink.errorText();
        return result;
    }
    result.status = SaveResult::Status::Saved;
    return result;
}

}  // namespace salvage::scanlog
