/*
 * Builds a DiskDescription for one disk, from the file alone for an attached image and from
 * several sources for a block device. For the latter, sysfs attributes are read first, then udev
 * properties replace those they can better, then busName() picks the bus from both, and last the
 * device node is asked for its geometry. Only a missing sysfs size or an image that does not open
 * makes describeDisk() give up; other gaps leave empty strings or defaults.
 */
#include "platform/disk_probe.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hdreg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>

#include "common/bytes.h"
#include "platform/block_file.h"

namespace fs = std::filesystem;

namespace salvage::platform {

namespace {

std::string trim(std::string s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// Only the first line counts. A file that is missing or cannot be read gives an empty string, the
// same as an empty attribute.
std::string readAttribute(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return trim(line);
}

// from_chars leaves v alone when there are no digits or the number overflows, so 0 also stands for
// "not known".
std::uint64_t readNumber(const fs::path& p) {
    const std::string s = readAttribute(p);
    std::uint64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

bool contains(const std::string& s, std::string_view part) { return s.find(part) != std::string::npos; }
bool startsWith(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

struct UdevProperties {
    std::string bus, path, vendor, model, revision, serial;
    bool sata = false;
    bool found = false;
};

UdevProperties udevProperties(const std::string& kernelName) {
    UdevProperties out;
    // ctx is declared before dev so that it is destroyed after it.
    std::unique_ptr<udev, decltype(&udev_unref)> ctx(udev_new(), &udev_unref);
    if (!ctx) return out;
    std::unique_ptr<udev_device, decltype(&udev_device_unref)> dev(
        udev_device_new_from_subsystem_sysname(ctx.get(), "block", kernelName.c_str()), &udev_device_unref);
    if (!dev) return out;
    auto prop = [&](const char* key) {
        const char* v = udev_device_get_property_value(dev.get(), key);
        return v ? std::string(v) : std::string();
    };
    out.found = true;
    out.bus = prop("ID_BUS");
    out.path = prop("ID_PATH");
    out.vendor = prop("ID_VENDOR");
    out.model = prop("ID_MODEL");
    out.revision = prop("ID_REVISION");
    out.serial = prop("ID_SERIAL_SHORT");
    out.sata = prop("ID_ATA_SATA") == "1";
    return out;
}

// Heads and sectors per track of an open block device, when it answers.
void readGeometry(const std::string& devicePath, DiskDescription& d) {
    // Any failure here is silent: d keeps its 255 heads and 63 sectors per track.
    int fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    hd_geometry geo{};
    // Heads and sectors are taken together or not at all, so a zero in one never mixes a reported
    // value with a default.
    if (::ioctl(fd, HDIO_GETGEO, &geo) == 0 && geo.heads != 0 && geo.sectors != 0) {
        d.heads = geo.heads;
        d.sectorsPerTrack = geo.sectors;
    }
    ::close(fd);
}

}  // namespace

std::string busName(const std::string& idBus, const std::string& idPath, bool sata, const std::string& kernelName,
                    const std::string& devicePath, const std::string& mmcType) {
    // The order of the tests decides. A USB disk whose bridge makes udev report "ata" still has
    // "/usb" in its device path, so it must be caught here before the ATA test below.
    if (idBus == "usb" || contains(idPath, "-usb-") || contains(devicePath, "/usb")) return "USB";
    if (startsWith(kernelName, "nvme") || idBus == "nvme" || contains(idPath, "-nvme-")) return "NVME";
    if (startsWith(kernelName, "mmcblk") || idBus == "mmc" || contains(idPath, "-mmc-"))
        return mmcType == "MMC" ? "MMC" : "SD";
    if (startsWith(kernelName, "vd") || idBus == "virtio" || contains(idPath, "virtio")) return "VIRTUAL";
    // Without udev properties sata is false, so a disk known only by "/ata" in its path is listed
    // as "ATA".
    if (idBus == "ata" || contains(idPath, "-ata-") || contains(devicePath, "/ata")) return sata ? "SATA" : "ATA";
    if (idBus == "scsi") return "SCSI";
    return "UNKNOWN";
}

std::string systemName() {
    char name[256] = {};
    // The last byte is never handed out, so a name cut to fit still ends in a NUL.
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

std::optional<DiskDescription> describeDisk(const DeviceRegistry& registry, const DiskSource& disk) {
    DiskDescription d;
    d.source = disk;
    if (disk.isImage) {
        auto file = BlockFile::open(disk.backingPath);
        if (!file) return std::nullopt;
        d.sizeBytes = file->size();
        d.bus = "FILEBACKEDVIRTUAL";
        d.model = fs::path(disk.backingPath).filename().string();
        return d;
    }

    const fs::path block = fs::path(registry.sysfsRoot()) / "block" / disk.kernelName;
    std::error_code ec;
    if (!fs::exists(block / "size", ec)) return std::nullopt;
    // The unit does not follow the disk's logical block size: a count of 2048 is 1048576 bytes on
    // a disk with 4096-byte blocks too.
    d.sizeBytes = readNumber(block / "size") * kSectorSize;  // sysfs counts 512-byte units
    d.removable = readAttribute(block / "removable") == "1";
    // An absent or unreadable value reads as 0 and leaves the default of 512.
    if (auto lbs = readNumber(block / "queue" / "logical_block_size"))
        d.bytesPerSector = static_cast<std::uint32_t>(lbs);
    d.vendor = readAttribute(block / "device" / "vendor");
    d.model = readAttribute(block / "device" / "model");
    d.revision = readAttribute(block / "device" / "rev");
    if (d.revision.empty()) d.revision = readAttribute(block / "device" / "firmware_rev");
    d.serial = readAttribute(block / "device" / "serial");
    // "device" is a symbolic link; only its resolved path runs through the parent buses, where
    // busName() looks for "/usb" and "/ata".
    const std::string devicePath = fs::weakly_canonical(block / "device", ec).string();
    const std::string mmcType = readAttribute(block / "device" / "type");

    UdevProperties u;
    // udev knows the running machine only. With a fake tree it could describe a real disk that
    // happens to have the same kernel name.
    if (registry.sysfsRoot() == "/sys") u = udevProperties(disk.kernelName);
    if (u.found) {
        // An empty property must not wipe out what sysfs gave.
        if (!u.vendor.empty()) d.vendor = u.vendor;
        if (!u.model.empty()) d.model = u.model;
        if (!u.revision.empty()) d.revision = u.revision;
        if (!u.serial.empty()) d.serial = u.serial;
    }
    d.bus = busName(u.bus, u.path, u.sata, disk.kernelName, devicePath, mmcType);
    readGeometry(disk.backingPath, d);
    return d;
}

}  // namespace salvage::platform
