// The volumes of the listed disks on Windows: FindFirstVolumeW and on, each
// placed on its disk by IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS, named by its
// drive letter ("E:", else the volume GUID path) and described by
// GetVolumeInformationW and GetDiskFreeSpaceExW.
#include <windows.h>

#include <algorithm>

#include "platform/volume_probe.h"
#include "platform/win32/win32_disk_queries.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

namespace {

// "\\?\Volume{...}\" without its last backslash opens the volume itself.
std::wstring volumeDevice(const std::wstring& guidPath) {
    std::wstring device = guidPath;
    if (!device.empty() && device.back() == L'\\') device.pop_back();
    return device;
}

std::wstring firstMountPoint(const std::wstring& guidPath) {
    wchar_t names[1024] = {};
    DWORD length = 0;
    if (!::GetVolumePathNamesForVolumeNameW(guidPath.c_str(), names, 1024, &length) || names[0] == 0) return {};
    return names;
}

std::optional<int> registryNumberOf(const DeviceRegistry& registry, std::uint32_t physicalDrive) {
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(physicalDrive);
    for (const auto& d : registry.disks())
        if (!d.isImage && d.backingPath == path) return d.number;
    return std::nullopt;
}

void describe(const std::wstring& root, VolumeDescription& volume) {
    wchar_t label[MAX_PATH + 1] = {};
    wchar_t fileSystem[MAX_PATH + 1] = {};
    DWORD serial = 0;
    if (::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, nullptr, nullptr, fileSystem,
                                MAX_PATH + 1)) {
        volume.label = win32::narrow(label);
        const std::string name = win32::narrow(fileSystem);
        // The names the prober gives elsewhere: the type in lower case, the
        // FAT width as the version.
        if (name == "FAT" || name == "FAT32") {
            volume.type = "vfat";
            volume.version = name == "FAT" ? "FAT16" : "FAT32";
        } else {
            volume.type = name == "NTFS" ? "ntfs" : name == "exFAT" ? "exfat" : name;
        }
        char text[10];
        std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                      static_cast<unsigned>(serial & 0xFFFF));
        volume.uuid = text;
    }
    ULARGE_INTEGER freeBytes{};
    if (!volume.mountPoint.empty() && ::GetDiskFreeSpaceExW(root.c_str(), &freeBytes, nullptr, nullptr))
        volume.freeBytes = freeBytes.QuadPart;
}

}  // namespace

std::vector<VolumeDescription> listVolumes(const DeviceRegistry& registry, const std::string&) {
    std::vector<VolumeDescription> out;
    wchar_t guidPath[MAX_PATH] = {};
    HANDLE search = ::FindFirstVolumeW(guidPath, MAX_PATH);
    if (search == INVALID_HANDLE_VALUE) return out;
    do {
        const std::wstring guid = guidPath;
        HANDLE h = ::CreateFileW(volumeDevice(guid).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        auto extents = win32::queryVolumeExtents(h);
        ::CloseHandle(h);
        // A volume spanning disks (a dynamic disk's) is listed on its first.
        if (!extents || extents->empty()) continue;
        const auto number = registryNumberOf(registry, extents->front().diskNumber);
        if (!number) continue;
        VolumeDescription volume;
        const std::wstring mount = firstMountPoint(guid);
        volume.mountPoint = win32::narrow(mount);
        const bool letter = mount.size() == 3 && mount[1] == L':';
        volume.id = letter ? win32::narrow(mount.substr(0, 2)) : win32::narrow(volumeDevice(guid));
        volume.devicePath = letter ? "\\\\.\\" + volume.id : win32::narrow(volumeDevice(guid));
        volume.diskNumber = *number;
        volume.startSector = extents->front().startingOffset / 512;
        volume.sizeSectors = extents->front().length / 512;
        describe(mount.empty() ? guid : mount, volume);
        if (!volume.type.empty()) out.push_back(std::move(volume));
    } while (::FindNextVolumeW(search, guidPath, MAX_PATH));
    ::FindVolumeClose(search);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.diskNumber != b.diskNumber ? a.diskNumber < b.diskNumber : a.startSector < b.startSector;
    });
    return out;
}

std::string volumeDevicePath(const DeviceRegistry&, const std::string& id) {
    if (id.rfind("\\\\", 0) == 0) return id;
    return "\\\\.\\" + id;
}

bool probeFileSystem(const std::string& path, VolumeDescription& volume) {
    // A volume answers for itself; the file systems inside an image file
    // or at an offset are recognised by the program's own boot-sector
    // parsers, not here.
    std::string root = path;
    if (root.rfind("\\\\.\\", 0) == 0) root = root.substr(4);
    if (root.size() != 2 || root[1] != ':') return false;
    describe(win32::widen(root + "\\"), volume);
    return !volume.type.empty();
}

std::string probeLabelAt(const std::string&, std::uint64_t, std::uint64_t) { return {}; }

}  // namespace salvage::platform
