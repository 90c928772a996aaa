#include "storage/logical_drive_listing.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "common/bytes.h"
#include "common/file_system_kind.h"
#include "storage/format_size.h"
#include "storage/fs_names.h"
#include "storage/partition_table.h"

namespace salvage::storage {

namespace {

std::string mediaKindOf(const DriveState& state, int disk) {
    const std::string number = std::to_string(disk);
    for (std::size_t i = 0; i + 1 < state.diskMediaList.size(); i += 2)
        if (state.diskMediaList[i] == number) return state.diskMediaList[i + 1];
    return {};
}

}  // namespace

std::string volumeFileSystemName(const platform::VolumeDescription& v) {
    const std::string_view name = fileSystemName(probedFileSystemKind(v.type, v.version));
    if (!name.empty()) return std::string(name);
    return v.type.empty() ? "Unknown" : v.type;
}

std::string volumeSerialText(const std::string& uuid) {
    std::uint64_t value = 0;
    bool any = false;
    for (char c : uuid) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
        value = (value << 4) | static_cast<std::uint64_t>(digit);
        any = true;
    }
    if (!any) return {};
    return fmt::format("{:X}", static_cast<std::uint32_t>(value));
}

bool volumePassesFilter(const std::string& diskMediaKind, bool allDisksProfile) {
    if (diskMediaKind == kDiskImageFile) return false;  // images have no logical drives
    return allDisksProfile || diskMediaKind.find("Removable") != std::string::npos ||
           diskMediaKind.find("External") != std::string::npos;
}

DriveInfo volumeDriveInfo(const platform::VolumeDescription& v, const std::string& modeName) {
    DriveInfo info;
    const std::uint64_t totalBytes = v.sizeSectors * kSectorSize;
    const std::string fsName = volumeFileSystemName(v);
    const std::string sizeText = totalBytes ? formatSizeTrimmed(totalBytes) : std::string("Unknown Size ");
    const std::string root = v.mountPoint.empty() ? v.devicePath : v.mountPoint;
    info.itemText = root + " (" + sizeText + " - " + v.label + " - " + fsName + ")";
    info.kindText = "Logical Drives";
    info.modeName = modeName;
    info.partitionText = "0";
    info.sectorsText = std::to_string(v.sizeSectors);
    info.fileSystemText = fsName;
    info.driveText = v.id;
    info.labelText = v.label;
    info.sizeText = sizeText;
    info.freeText = v.freeBytes && *v.freeBytes ? formatSizeTrimmed(*v.freeBytes) : std::string("Unknown Size ");
    info.serialText = volumeSerialText(v.uuid);
    info.sizeMiB = totalBytes / 1048576;
    info.totalBytes = totalBytes;
    info.diskNumber = v.diskNumber;
    info.volumeStart = v.startSector;
    info.volumeEnd = v.startSector + v.sizeSectors;
    return info;
}

bool isDynamicDisk(const SectorRead& read, std::uint64_t totalSectors) {
    std::array<std::uint8_t, kSectorSize> s{};
    if (!read(0, s) || !hasBootSignature(s)) return false;
    bool protective = false;
    for (const MbrEntry& e : parseMbrEntries(s)) {
        if (e.type == 0x42) return true;
        if (e.type == 0xEE) protective = true;
    }
    if (!protective) return false;
    s.fill(0);
    if (!read(1, s)) return false;
    const auto header = parseGptHeader(s, 1, totalSectors);
    if (!header) return false;
    const std::uint32_t perSector = kSectorSize / header->entrySize;
    const std::uint32_t count = std::min<std::uint32_t>(header->entryCount, 16384);
    for (std::uint32_t i = 0; i < count; i += perSector) {
        s.fill(0);
        if (!read(header->entriesLba + i / perSector, s)) return false;
        for (std::uint32_t k = 0; k < perSector; ++k) {
            auto entry = parseGptEntry(ByteSpan(s.data() + k * header->entrySize, header->entrySize));
            if (entry && entry->typeGuid == kLdmDataGuid) return true;
        }
    }
    return false;
}

bool registerVolumePartition(DriveState& state, int disk, std::uint64_t start, std::uint64_t end,
                             const std::string& fileSystem) {
    const DiskSlot slot = state.diskTable.slot(disk);
    if (slot.partitionCount == 0) return false;
    for (std::uint32_t i = 0; i < slot.partitionCount; ++i)
        if (slot.partitions[i].startSector == start && slot.partitions[i].endSector == end) return false;
    const PartitionEntry& last = slot.partitions[slot.partitionCount - 1];
    const bool sameEnd = last.endSector == end && last.startSector != start;
    const bool before = last.endSector < end && end - last.endSector > 63;
    if (!sameEnd && !before) return false;

    const std::string name = trimmed(fileSystem) == "FAT" ? std::string("FAT16") : fileSystem;
    const DriveItemId diskItem = state.tree.findDiskItem(disk, state.tree.physicalDrives());
    const auto number = static_cast<std::uint32_t>(state.tree.children(diskItem).size()) + 1;
    const auto index = state.diskTable.add(disk, name, start, end);
    if (!index) return false;
    const DriveItemId item = state.tree.addPartitionItem(number, name, diskItem);
    state.diskTable.setTreeItem(disk, *index, item);
    return true;
}

void listLogicalDrives(DriveState& state, SectorReader& reader, const ListingOptions& options,
                       const std::string& mountsFile) {
    state.currentSizeMiB = 0;
    state.listingInProgress = true;
    const DriveItemId logical = state.tree.logicalDrives();
    for (const auto& v : platform::listVolumes(reader.registry(), mountsFile)) {
        if (!volumePassesFilter(mediaKindOf(state, v.diskNumber), options.allDisksProfile)) continue;
        DriveInfo info = volumeDriveInfo(v, options.modeName);
        state.volumeList.push_back(v.devicePath + "|" + info.sectorsText);
        if (auto device = reader.openDevice(physicalDrivePath(v.diskNumber))) {
            const SectorRead read = [&device](std::uint64_t n, std::span<std::uint8_t, kSectorSize> s) {
                return device->readSectors(n, 1, s.data()).full();
            };
            info.isDynamic = isDynamicDisk(read, device->size() / kSectorSize);
        }
        const DriveItemId item = state.tree.insertLogicalDrive(v.diskNumber, info.itemText);
        state.tree.expand(logical);
        const std::string fsName = info.fileSystemText;
        const std::uint64_t start = info.volumeStart, end = info.volumeEnd;
        state.tree.setInfo(item, std::move(info));
        registerVolumePartition(state, v.diskNumber, start, end, fsName);
    }
    state.logicalDrivesListed = true;
    state.listingInProgress = false;
}

std::shared_ptr<const DriveInfo> findLogicalDrive(const DriveState& state, const std::string& id) {
    for (const DriveItemId item : state.tree.children(state.tree.logicalDrives()))
        if (auto info = state.tree.info(item); info && info->driveText == id) return info;
    return nullptr;
}

}  // namespace salvage::storage
