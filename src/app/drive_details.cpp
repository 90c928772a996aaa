#include "app/drive_details.h"

#include <algorithm>
#include <cctype>

#include "app/mode_layout.h"
#include "common/bytes.h"
#include "storage/format_size.h"

namespace salvage::app {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

DetailsTable nameValue() { return DetailsTable{{{"Name", 230}, {"Value", 230}}, {}}; }

}  // namespace

std::string searchModeName(SearchMode mode, const ProductProfile& profile) {
    switch (mode) {
        case SearchMode::Basic:
            return "Basic Search";
        case SearchMode::Deep:
            return "Deep Search";
        case SearchMode::Photo:
            return "Photo Search";
        case SearchMode::Video:
            return "Video Search";
        default:
            return profile.signatureModeLabel + " Search";
    }
}

DetailsTable diskTable(const std::vector<storage::DriveInfo>& disks) {
    DetailsTable t{{{"No.", 0}, {"Disk number", 80}, {"Name", 200}, {"Value", 180}}, {}};
    int number = 1;
    for (const auto& d : disks) t.rows.push_back({std::to_string(number++), d.diskName, d.modelText, d.sizeKindText});
    std::stable_sort(t.rows.begin(), t.rows.end(),
                     [](const auto& a, const auto& b) { return lower(a[1]) < lower(b[1]); });
    return t;
}

DetailsTable volumeTable(const std::vector<storage::DriveInfo>& volumes) {
    DetailsTable t{{{"No.", 0}, {"Volume", 80}, {"Label", 100}, {"Size", 100}, {"Type", 100}}, {}};
    int number = 1;
    for (const auto& v : volumes)
        t.rows.push_back({std::to_string(number++), v.driveText, v.labelText, v.sizeText, v.fileSystemText});
    return t;
}

DetailsTable diskDetails(const storage::DriveInfo& d) {
    DetailsTable t = nameValue();
    t.rows = {
        {"1. Model :", d.model},
        {"2. MediaType :", d.mediaType},
        {"3. Interface Type :", d.interfaceType},
        {"4. Capacity(size) :", d.capacity},
        {"5. Cylinders :", d.cylinders},
        {"6. Heads :", d.heads},
        {"7. Sectors :", d.sectors},
        {"8. Bytes per Sector :", d.bytesPerSector},
        {"9. Sector per Track :", d.sectorsPerTrack},
        {"10. Firmware Revision ID :", d.firmwareRevision},
        {"11. Serial Number :", d.serialNumber},
        {"12. System Name :", d.systemName},
        {"13. Physical Device ID :", physicalDeviceId(d.devicePath)},
    };
    return t;
}

DetailsTable partitionDetails(const PartitionDetailsInput& p) {
    DetailsTable t = nameValue();
    const std::uint64_t sectors = p.endSector > p.startSector ? p.endSector - p.startSector : 0;
    t.rows = {
        {"1. Disk Number : ", std::to_string(p.diskNumber)},
        {"2. Partition Number : ", std::to_string(p.index + 1)},
        {"3. Partition Type : ", p.fileSystem},
        {"4. Search Mode : ", p.modeName},
        {"5. Start Sector : ", std::to_string(p.startSector)},
        {"6. End Sector : ", std::to_string(p.endSector)},
        {"7. Size : ", storage::formatSize(sectors * kSectorSize)},
    };
    if (p.missingSectors != 0)
        t.rows.push_back({"8. Missing Sectors : ", std::to_string(p.missingSectors) +
                                                       " (cut: the disk ends before the partition does)"});
    return t;
}

DetailsTable logicalDetails(const storage::DriveInfo& v) {
    DetailsTable t = nameValue();
    t.rows = {
        {"1. Start Sector :", "0"},
        {"2. End Sector : ", v.sectorsText},
        {"3. Partition Type : ", v.fileSystemText},
        {"4. Volume : ", v.driveText},
        {"5. Label : ", v.labelText},
        {"6. Size : ", v.sizeText},
        {"7. Free Space : ", v.freeText},
        {"8. Search Mode : ", v.modeName},
        {"9. Serial Number : ", v.serialText},
    };
    return t;
}

std::string physicalDeviceId(const std::string& devicePath) {
    std::string out;
    for (char c : devicePath)
        if (c != '\\' && c != '.') out += c;
    return out;
}

}  // namespace salvage::app
