// The machine's disks on Windows: "\\.\PhysicalDrive0" and on, each that
// opens and tells its geometry; described by the geometry, length and storage-property queries.
#include <windows.h>

#include <filesystem>

#include "platform/block_file.h"
#include "platform/device_registry.h"
#include "platform/disk_probe.h"
#include "platform/win32/win32_disk_queries.h"
#include "platform/win32/wide_path.h"

namespace salvage::platform {

namespace {

// Drive numbers are not dense (a removed stick leaves a gap), so a few past
// the last one that opens are tried too.
constexpr int kDriveNumbersTried = 64;

HANDLE openForQueries(const std::string& path) {
    // No access rights: enough for the queries, and allowed without
    // administrator rights.
    return ::CreateFileW(win32::widen(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         0, nullptr);
}

// A drive is listed when its first sector reads, or when reading it needs
// rights the program lacks (without elevation every real drive refuses):
// not when it opens and then cannot be read at all, as wine's stand-ins for
// drives it does not have.
bool mayBeRead(const std::string& path) {
    HANDLE h = ::CreateFileW(win32::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_ACCESS_DENIED;
    std::uint8_t sector[4096];
    DWORD got = 0;
    const bool read = ::ReadFile(h, sector, sizeof sector, &got, nullptr) && got > 0;
    ::CloseHandle(h);
    return read;
}

}  // namespace

std::vector<std::string> systemDiskNames(const std::string&) {
    std::vector<std::string> names;
    for (int n = 0; n < kDriveNumbersTried && static_cast<int>(names.size()) < kMaxDisks; ++n) {
        const std::string name = "PhysicalDrive" + std::to_string(n);
        HANDLE h = openForQueries(systemDiskPath({}, name));
        if (h == INVALID_HANDLE_VALUE) continue;
        // A drive that does not say its size is no disk to read (wine
        // answers for drives it does not have).
        const auto geometry = win32::queryGeometry(h);
        ::CloseHandle(h);
        if (geometry && geometry->diskSize > 0 && mayBeRead(systemDiskPath({}, name))) names.push_back(name);
    }
    return names;
}

std::string systemDiskPath(const std::string&, const std::string& name) { return "\\\\.\\" + name; }

std::string systemName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(name, &size)) return {};
    return win32::narrow(std::wstring(name, size));
}

std::optional<DiskDescription> describeDisk(const DeviceRegistry&, const DiskSource& disk) {
    DiskDescription d;
    d.source = disk;
    if (disk.isImage) {
        auto file = BlockFile::open(disk.backingPath);
        if (!file) return std::nullopt;
        d.sizeBytes = file->size();
        d.bus = "FILEBACKEDVIRTUAL";
        d.model = std::filesystem::path(win32::widen(disk.backingPath)).filename().string();
        return d;
    }
    HANDLE h = openForQueries(disk.backingPath);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    if (auto geometry = win32::queryGeometry(h)) {
        d.sizeBytes = geometry->diskSize;
        if (geometry->tracksPerCylinder != 0 && geometry->sectorsPerTrack != 0) {
            d.heads = geometry->tracksPerCylinder;
            d.sectorsPerTrack = geometry->sectorsPerTrack;
        }
        if (geometry->bytesPerSector != 0) d.bytesPerSector = geometry->bytesPerSector;
        d.removable = geometry->mediaType == kRemovableMedia;
    }
    if (auto length = win32::queryLength(h)) d.sizeBytes = *length;
    if (auto descriptor = win32::queryStorageDescriptor(h)) {
        d.removable = d.removable || descriptor->removable;
        d.bus = storageBusName(descriptor->busType);
        d.vendor = descriptor->vendor;
        d.model = descriptor->product;
        d.revision = descriptor->revision;
        d.serial = descriptor->serial;
    }
    ::CloseHandle(h);
    return d;
}

}  // namespace salvage::platform
