// drives [--json]: the drive tree - disks with their partitions, logical
// drives, and the disks without a listed partition.

#include <fmt/format.h>

#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/drive_listing_cli.h"
#include "cli/scan_target_cli.h"
#include "storage/format_size.h"
#include "storage/fs_names.h"

namespace salvage::cli {
namespace {

using Json = nlohmann::ordered_json;

// Prints the drive tree, as one JSON document or as indented text, from the state that listDrives
// gathers. Both forms walk the children of the physical and then the logical drives and skip items
// without info. A disk's number links its tree item to the registry, which gives the backing path,
// and to the disk table, which gives the partitions. Sizes that the drive info holds as text pass
// through number(), which yields 0 where the text does not begin with a number, so an empty field
// becomes 0 in the JSON and raises no error.
std::uint64_t number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

// Fills one of two field sets into an object the caller has begun. Assigning to a key that is
// already there replaces its value but keeps its place, so the keys the caller wrote first stay at
// the front. The values go in as the drive info has them, while the caller adds parsed numbers
// under names of their own, such as totalSectors beside sectorsText.
void addDriveInfoFields(Json& j, const storage::DriveInfo& d, bool disk) {
    j["itemText"] = d.itemText;
    j["kindText"] = d.kindText;
    j["modeName"] = d.modeName;
    if (disk) {
        j["diskNumberText"] = d.diskNumberText;
        j["diskName"] = d.diskName;
        j["modelText"] = d.modelText;
        j["sizeKindText"] = d.sizeKindText;
        j["model"] = d.model;
        j["mediaType"] = d.mediaType;
        j["interfaceType"] = d.interfaceType;
        j["capacity"] = d.capacity;
        j["cylinders"] = d.cylinders;
        j["heads"] = d.heads;
        j["sectors"] = d.sectors;
        j["bytesPerSector"] = d.bytesPerSector;
        j["sectorsPerTrack"] = d.sectorsPerTrack;
        j["firmwareRevision"] = d.firmwareRevision;
        j["vendorText"] = d.vendorText;
        j["serialNumber"] = d.serialNumber;
        j["systemName"] = d.systemName;
        j["devicePath"] = d.devicePath;
        j["diskSizeMiB"] = d.diskSizeMiB;
        // Ends the disk form here, so a disk object has none of the partition and volume keys
        // below.
        return;
    }
    j["partitionText"] = d.partitionText;
    j["sectorsText"] = d.sectorsText;
    j["fileSystemText"] = d.fileSystemText;
    j["driveText"] = d.driveText;
    j["labelText"] = d.labelText;
    j["sizeText"] = d.sizeText;
    j["freeText"] = d.freeText;
    j["serialText"] = d.serialText;
    j["sizeMiB"] = d.sizeMiB;
    j["reserved"] = d.reserved;
    j["totalBytes"] = d.totalBytes;
    j["isDynamic"] = d.isDynamic;
}

// Builds the three lists separately and joins them at the end. Each starts as an explicit array,
// so a machine without logical drives still gets "volumes": [] and a reader can loop over it
// without testing for null.
Json drivesJson(CliContext& ctx, const storage::DriveState& state) {
    Json disks = Json::array();
    for (auto item : state.tree.children(state.tree.physicalDrives())) {
        auto info = state.tree.info(item);
        if (!info) continue;
        // An item without a disk number is listed as -1.
        const int disk = state.tree.diskNumber(item).value_or(-1);
        Json j;
        j["number"] = disk;
        j["itemText"] = info->itemText;
        j["kindText"] = info->kindText;
        j["model"] = info->model;
        j["totalSectors"] = number(info->sectors);
        j["sectorSize"] = number(info->bytesPerSector);
        // Has to come before the backing path is looked up: this call writes devicePath too and
        // would put the program's own name back over the path chosen below.
        addDriveInfoFields(j, *info, true);
        // The path this system opens (a block device, an image file); the
        // program's own "\\.\PhysicalDriveN" name only where nothing backs it.
        j["devicePath"] = info->devicePath;
        // The backingPath key is there only for a disk the registry knows. If that path is empty,
        // the key is still written, but devicePath keeps the value from the drive info.
        if (auto source = ctx.app.registry->disk(disk)) {
            if (!source->backingPath.empty()) j["devicePath"] = source->backingPath;
            j["backingPath"] = source->backingPath;
        }
        Json parts = Json::array();
        // partitions and partitionTypes run in parallel under one index, and just the first
        // partitionCount entries are read.
        const storage::DiskSlot slot = state.diskTable.slot(disk);
        for (std::uint32_t i = 0; i < slot.partitionCount; ++i) {
            const auto& e = slot.partitions[i];
            // "number" is the place in this list, from 1, and partitionNumber is the entry's own
            // value; the two need not agree. With two entries, i = 0 and 1 give the numbers 1 and
            // 2.
            Json p{{"number", i + 1},
                   {"partitionNumber", e.partitionNumber},
                   {"fileSystem", slot.partitionTypes[i]},
                   {"startSector", e.startSector},
                   {"endSector", e.endSector},
                   {"itemText", state.tree.text(e.treeItem)},
                   {"params", partitionParamsJson(e.params)}};
            // Only a partition cut to the disk's end has them: the end its
            // table gives, and the sectors past the disk's end.
            if (e.tableEndSector != 0) {
                // These keys are absent on an uncut partition, where tableEndSector is 0, so a
                // reader should test for "cut" before using them.
                p["tableEndSector"] = e.tableEndSector;
                p["cut"] = true;
                p["missingSectors"] = e.missingSectors();
            }
            parts.push_back(std::move(p));
        }
        j["partitions"] = std::move(parts);
        disks.push_back(std::move(j));
    }
    Json volumes = Json::array();
    for (auto item : state.tree.children(state.tree.logicalDrives())) {
        auto info = state.tree.info(item);
        if (!info) continue;
        Json j;
        // The id is the drive text, the same value the text listing shows after "id".
        j["id"] = info->driveText;
        j["itemText"] = info->itemText;
        j["fileSystem"] = info->fileSystemText;
        j["totalSectors"] = number(info->sectorsText);
        j["diskNumber"] = info->diskNumber;
        j["volumeStart"] = info->volumeStart;
        j["volumeEnd"] = info->volumeEnd;
        addDriveInfoFields(j, *info, false);
        volumes.push_back(std::move(j));
    }
    Json unpartitioned = Json::array();
    for (const auto& smp : state.unpartitionedDisks)
        unpartitioned.push_back(state.tree.diskNumber(smp.treeItem).value_or(-1));
    // A braced list of pairs that each begin with a string becomes a JSON object, with the keys in
    // this order.
    return Json{{"disks", disks}, {"volumes", volumes}, {"unpartitioned", unpartitioned}};
}

// The text twin of drivesJson: the same walk, the same skipped items and the same -1 for a missing
// number. A change to what is listed belongs in both.
std::string drivesText(CliContext& ctx, const storage::DriveState& state) {
    std::string out = "My Computer\n  Physical Drives\n";
    for (auto item : state.tree.children(state.tree.physicalDrives())) {
        auto info = state.tree.info(item);
        if (!info) continue;
        const int disk = state.tree.diskNumber(item).value_or(-1);
        // May be null for a disk the registry does not know; the bracket then ends with an empty
        // path.
        auto source = ctx.app.registry->disk(disk);
        out += fmt::format("    {}  [disk:{}, {} sectors, sector size {}, {}]\n", info->itemText, disk, info->sectors,
                           info->bytesPerSector, source ? source->backingPath : std::string());
        const storage::DiskSlot slot = state.diskTable.slot(disk);
        for (std::uint32_t i = 0; i < slot.partitionCount; ++i) {
            // Refers into the local slot, which therefore has to stay in scope for the whole loop.
            const storage::PartitionEntry& e = slot.partitions[i];
            out += fmt::format("      {}  start {}  end {}\n", state.tree.text(e.treeItem), e.startSector, e.endSector);
            if (e.tableEndSector != 0)
                out += fmt::format(
                    "        (cut to the disk's end: its partition table entry gives end {}, past the disk's {} "
                    "sectors; {} sectors missing)\n",
                    e.tableEndSector, info->sectors, e.missingSectors());
        }
    }
    out += "  Logical Drives\n";
    for (auto item : state.tree.children(state.tree.logicalDrives())) {
        auto info = state.tree.info(item);
        if (!info) continue;
        out += fmt::format("    {}  [id {}, disk {}, sectors {} to {}, free {}]\n", info->itemText, info->driveText,
                           info->diskNumber, info->volumeStart, info->volumeEnd, storage::trimmed(info->freeText));
    }
    // Joined with commas between the numbers: disks 1 and 3 give "1, 3", and an empty list prints
    // "none".
    std::string numbers;
    for (const auto& smp : state.unpartitionedDisks) {
        if (!numbers.empty()) numbers += ", ";
        numbers += std::to_string(state.tree.diskNumber(smp.treeItem).value_or(-1));
    }
    out += "Unpartitioned disks: " + (numbers.empty() ? std::string("none") : numbers) + "\n";
    return out;
}

struct DrivesOptions {
    bool json = false;
};

void runDrives(CliContext& ctx, const DrivesOptions& opts) {
    auto state = listDrives(ctx);
    if (opts.json)
        std::cout << drivesJson(ctx, *state).dump(2) << '\n';
    else
        std::cout << drivesText(ctx, *state);
    // Output is buffered, so a full disk or a closed pipe may show up only at the flush. Testing
    // the stream before it could miss a failed write.
    std::cout.flush();
    if (!std::cout) throw UserError("cannot write to standard output");
}

// The parser writes into opts and into ctx.global long after this lambda has returned. The
// callback's copy of the shared pointer keeps the options alive until then, and --all-disks is
// already stored when listDrives runs.
const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<DrivesOptions>();
    auto* cmd = app.add_subcommand("drives", "list disks with their partitions, and logical drives");
    cmd->add_flag("--json", opts->json, "one JSON document on standard output");
    cmd->add_flag("--all-disks", ctx.global.allDisks, "list every disk, not only removable and external ones");
    cmd->callback([&ctx, opts] { runDrives(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
