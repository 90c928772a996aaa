#include "storage/drive_listing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/bytes.h"
#include "platform/volume_probe.h"
#include "storage/format_size.h"
#include "storage/fs_names.h"
#include "storage/logical_drive_listing.h"

namespace salvage::storage {

namespace {

// Disk numbers examined by a listing: 0 to 24.
constexpr int kListedDiskNumbers = 25;

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// bytes from 0x80 up would be where char is signed.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }

}  // namespace

// The image test comes first, so an image keeps its own kind whatever its removable flag or bus
// says. The bus is compared exactly, in upper case.
std::string diskMediaKind(const platform::DiskDescription& disk) {
    if (disk.source.isImage) return kDiskImageFile;
    if (disk.removable) return kRemovableMedia;
    return disk.bus == "USB" ? kExternalHardDisk : kFixedHardDisk;
}

bool diskPassesFilter(const std::string& mediaKind, bool allDisksProfile) {
    return allDisksProfile || contains(mediaKind, "Removable") || contains(mediaKind, "External") ||
           mediaKind == kDiskImageFile;
}

DriveInfo diskDriveInfo(const platform::DiskDescription& disk, int number, const std::string& modeName,
                        const std::string& systemName) {
    DriveInfo info;
    const std::string kind = diskMediaKind(disk);
    const std::string sizeText = formatSizeTrimmed(disk.sizeBytes);
    const std::uint64_t totalSectors = disk.sizeBytes / kSectorSize;
    // Widening heads to 64 bits first keeps the product from overflowing. It is 0 when heads or
    // sectors per track are unknown, and the cylinder count below is then 0 instead of a division
    // by zero. With 255 heads, 63 sectors and 512-byte sectors a cylinder has 8,225,280 bytes, so
    // 8,004,829,184 bytes give 973 cylinders.
    const std::uint64_t perCylinder = std::uint64_t{disk.heads} * disk.sectorsPerTrack * kSectorSize;

    info.kindText = kind;
    info.modeName = modeName;
    info.diskNumberText = std::to_string(number);
    info.diskName = "Disk" + info.diskNumberText;
    // Gives for example "Fixed hard disk media (Disk1 - 7.46 GB)". DriveTree::findDiskItem and
    // diskNumberFromText depend on the bracket, "Disk" and the dash, so this form must change
    // together with them.
    info.itemText = kind + " (" + info.diskName + " - " + sizeText + ")";

    std::string model = disk.model;
    info.vendorText = upper(disk.vendor);
    if (!disk.vendor.empty()) {
        model = trimmed(disk.vendor + " " + disk.model);
        info.vendorText.clear();
    }
    model = trimmed(model + " " + disk.bus + " Device");
    info.modelText = model;
    info.model = model;
    info.sizeKindText = sizeText.empty() ? kind : sizeText + " - " + kind;
    info.mediaType = kind;
    info.interfaceType = disk.bus;
    // A size of 0 leaves the capacity empty, although the item text then shows "0 Byte".
    info.capacity = disk.sizeBytes ? sizeText : std::string();
    info.cylinders = std::to_string(perCylinder ? disk.sizeBytes / perCylinder : 0);
    info.heads = std::to_string(disk.heads);
    // Counted in units of kSectorSize, not of the disk's own bytesPerSector. selectDiskContext
    // parses this text, so it must stay a plain decimal number.
    info.sectors = std::to_string(totalSectors);
    info.bytesPerSector = std::to_string(disk.bytesPerSector);
    info.sectorsPerTrack = std::to_string(disk.sectorsPerTrack);
    info.firmwareRevision = disk.revision;
    info.serialNumber = disk.serial;
    info.systemName = systemName;
    info.devicePath = upper(platform::physicalDrivePath(number));
    info.diskSizeMiB = disk.sizeBytes / 1048576;
    return info;
}

std::string diskIdentity(const DriveInfo& info, std::uint64_t totalSectors, int number) {
    return info.model + "||" + info.capacity + "||" + std::to_string(totalSectors) + "||" + std::to_string(number);
}

std::size_t listDiskPartitions(DriveState& state, SectorReader& reader, int number, DriveItemId diskItem,
                               std::uint64_t totalSectors, const ListingOptions& options) {
    auto device = reader.openDevice(physicalDrivePath(number));
    if (!device) return 0;
    const SectorRead read = [&device](std::uint64_t n, std::span<std::uint8_t, kSectorSize> s) {
        return device->readSectors(n, 1, s.data()).full();
    };
    std::size_t listed = 0;
    const std::string backing = reader.registry().resolve(physicalDrivePath(number)).value_or(std::string());
    for (ListedPartition& p : listPartitions(read, totalSectors, kPartitionsPerDisk, device->sectorSize())) {
        if (options.fatParams && wantsFatParams(p)) {
            if (auto params = options.fatParams(number, p)) p.params = *params;
        }
        const auto index = state.diskTable.add(number, p.fileSystem, p.startSector, p.endSector, kNoDriveItem, p.params,
                                               p.tableEndSector);
        if (!index) break;
        if (p.origin == PartitionOrigin::Gpt) state.diskTable.setEndIsLastSector(number, *index);
        const DriveItemId item = state.tree.addPartitionItem(*index + 1, p.fileSystem, diskItem);
        state.diskTable.setTreeItem(number, *index, item);
        if (options.readLabels && !backing.empty()) {
            // GPT entries name their last sector, the others one past it.
            const std::uint64_t end = p.origin == PartitionOrigin::Gpt ? p.endSector + 1 : p.endSector;
            if (end > p.startSector)
                state.tree.setNote(
                    item,
                    platform::probeLabelAt(backing, p.startSector * kSectorSize, (end - p.startSector) * kSectorSize),
                    NotePlace::After);
        }
        ++listed;
    }
    return listed;
}

void listDisks(DriveState& state, SectorReader& reader, const ListingOptions& options) {
    state.currentSizeMiB = 0;
    state.currentTotalSectors = 0;
    state.diskIdentities.clear();
    state.listingInProgress = true;
    if (!options.screenHasResults) state.unpartitionedDisks.clear();
    const std::string host = platform::systemName();
    const DriveItemId physical = state.tree.physicalDrives();

    for (const platform::DiskSource& source : reader.registry().disks()) {
        if (source.number >= kListedDiskNumbers) break;
        const auto disk = platform::describeDisk(reader.registry(), source);
        if (!disk) continue;
        const std::string kind = diskMediaKind(*disk);
        state.diskMediaList.push_back(std::to_string(source.number));
        state.diskMediaList.push_back(kind);
        if (!diskPassesFilter(kind, options.allDisksProfile)) continue;

        state.currentDisk = static_cast<std::uint16_t>(source.number);
        DriveInfo info = diskDriveInfo(*disk, source.number, options.modeName, host);
        // The size every read of the disk uses: an image's comes from its own
        // structures, and the user may have set one.
        if (const auto device = reader.openDevice(physicalDrivePath(source.number)))
            info.bytesPerSector = std::to_string(device->sectorSize());
        const std::uint64_t total = disk->sizeBytes / kSectorSize;
        state.currentSizeMiB = info.diskSizeMiB;
        state.currentTotalSectors = total;

        const DriveItemId item = state.tree.insertDisk(source.number, info.itemText);
        // Two images are told apart by their file names.
        if (source.isImage)
            state.tree.setNote(item, std::filesystem::path(source.backingPath).filename().string(), NotePlace::Before);
        state.tree.expand(physical);
        state.tree.sortChildrenByText(physical);

        // The disk keeps its own size: a partition that runs past its end is
        // listed cut to it, never stretches it.
        listDiskPartitions(state, reader, source.number, item, total, options);
        if (state.tree.children(item).empty()) {
            const std::uint64_t perCylinder = std::uint64_t{disk->heads} * disk->sectorsPerTrack * kSectorSize;
            state.unpartitionedDisks.push_back(
                {static_cast<std::uint32_t>(perCylinder ? disk->sizeBytes / perCylinder : 0), disk->heads,
                 disk->sectorsPerTrack, item, total, physicalDrivePath(source.number)});
        }
        state.diskIdentities.push_back(diskIdentity(info, total, source.number));
        state.tree.setInfo(item, std::move(info));
    }
    state.listingInProgress = false;
}

// The tree and the table are emptied together because table entries hold tree item ids. The media
// list is cleared here since listDisks only appends to it.
void listAllDrives(DriveState& state, SectorReader& reader, const ListingOptions& options) {
    state.tree.rebuild();
    state.diskTable.reset();
    state.diskMediaList.clear();
    state.volumeList.clear();
    state.diskIdentities.clear();
    state.logicalDrivesListed = false;
    state.listingInProgress = true;
    listDisks(state, reader, options);
    listLogicalDrives(state, reader, options);
    state.listingInProgress = false;
}

bool selectDiskContext(DriveState& state, int number, DriveItemId parent) {
    const DriveItemId item = state.tree.findDiskItem(number, parent);
    // A disk that is not found gives kNoDriveItem, for which the tree has no info, so the function
    // returns false with the context unchanged.
    auto info = state.tree.info(item);
    if (!info) return false;
    state.currentDisk = static_cast<std::uint16_t>(number);
    state.currentSizeMiB = info->diskSizeMiB;
    state.currentTotalSectors = std::strtoull(info->sectors.c_str(), nullptr, 10);
    state.currentModel = info->model;
    // Uses the sector count just set above, so the text equals the one listDisks stored for this
    // disk.
    state.currentIdentity = diskIdentity(*info, state.currentTotalSectors, number);
    return true;
}

}  // namespace salvage::storage
