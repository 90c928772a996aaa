/*
 * Lists the volumes on the registered disks by joining three sources: sysfs for partitions with
 * their start and size, libblkid for what the device itself holds, and the mount table for the
 * mount point, from which free space follows. A candidate is kept only when its file system is
 * recognised, so a blank or unreadable partition is left out. A label can also be read from a byte
 * range inside a device or image.
 */
#include "platform/volume_probe.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace salvage::platform {

namespace {

// Yields 0 when the file is missing, empty or does not start with a digit, because from_chars
// leaves `v` untouched on a failed parse.
std::uint64_t readNumber(const fs::path& p) {
    std::ifstream in(p);
    std::string s;
    std::getline(in, s);
    std::uint64_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// /proc/mounts escapes blanks in paths as octal "\040".
std::string unescapeMountField(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs three octal digits after the backslash: "\040" runs through 0, 4 and 32, a blank,
        // and `i` skips the digits. Other backslashes are copied as they stand.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool octal = true;
            for (std::size_t k = 1; k <= 3; ++k) {
                if (s[i + k] < '0' || s[i + k] > '7')
                    octal = false;
                else
                    v = v * 8 + (s[i + k] - '0');
            }
            if (octal) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Fields are split first and unescaped afterwards; the other way round a path with a blank would
// break in two. The first matching line wins when a device is mounted more than once, and an
// unmounted device gives an empty string.
std::string mountPointOf(const std::string& mountsFile, const std::string& devicePath) {
    std::ifstream in(mountsFile);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string source, target;
        if (!(fields >> source >> target)) continue;
        if (unescapeMountField(source) == devicePath) return unescapeMountField(target);
    }
    return {};
}

}  // namespace

std::string volumeDevicePath(const DeviceRegistry& registry, const std::string& id) {
    return registry.devRoot() + "/" + id;
}

bool probeFileSystem(const std::string& path, VolumeDescription& volume) {
    blkid_probe probe = blkid_new_probe_from_filename(path.c_str());
    if (!probe) return false;
    blkid_probe_enable_superblocks(probe, 1);
    blkid_probe_set_superblocks_flags(
        probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_UUID | BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION);
    bool found = false;
    // The safe probe returns 0 only for one unambiguous result. Nothing found and conflicting
    // signatures both give another value, and `volume` then stays unchanged.
    if (blkid_do_safeprobe(probe) == 0) {
        auto value = [&](const char* name) {
            // The data belongs to the probe, so each value is copied into a string before the
            // probe is freed.
            const char* data = nullptr;
            std::size_t len = 0;
            if (blkid_probe_lookup_value(probe, name, &data, &len) != 0 || !data) return std::string();
            return std::string(data);
        };
        volume.type = value("TYPE");
        volume.version = value("VERSION");
        volume.label = value("LABEL");
        volume.uuid = value("UUID");
        found = !volume.type.empty();
    }
    blkid_free_probe(probe);
    return found;
}

std::string probeLabelAt(const std::string& path, std::uint64_t offsetBytes, std::uint64_t sizeBytes) {
    // libblkid reads a size of zero as the whole device, so an empty range must not reach it.
    if (sizeBytes == 0) return {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string label;
    if (blkid_probe probe = blkid_new_probe()) {
        if (blkid_probe_set_device(probe, fd, static_cast<blkid_loff_t>(offsetBytes),
                                   static_cast<blkid_loff_t>(sizeBytes)) == 0) {
            blkid_probe_enable_superblocks(probe, 1);
            blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_LABEL | BLKID_SUBLKS_TYPE);
            const char* data = nullptr;
            std::size_t len = 0;
            if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "LABEL", &data, &len) == 0 && data)
                label = data;
        }
        // A probe given a descriptor does not own it, so freeing the probe leaves `fd` open for
        // the close that follows.
        blkid_free_probe(probe);
    }
    ::close(fd);
    return label;
}

std::vector<VolumeDescription> listVolumes(const DeviceRegistry& registry, const std::string& mountsFile) {
    std::vector<VolumeDescription> out;
    for (const DiskSource& disk : registry.disks()) {
        if (disk.isImage) continue;
        const fs::path block = fs::path(registry.sysfsRoot()) / "block" / disk.kernelName;
        std::vector<std::string> parts;
        std::error_code ec;
        for (fs::directory_iterator it(block, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            // The disk's folder also holds entries such as "queue"; a partition is told by the
            // disk's name in front and a "partition" file inside.
            if (name.rfind(disk.kernelName, 0) == 0 && fs::exists(it->path() / "partition", ec)) parts.push_back(name);
        }
        // Shorter names go first so that the numbers run in order: "sda2" before "sda10", which a
        // plain comparison would swap.
        std::sort(parts.begin(), parts.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        std::vector<VolumeDescription> candidates;
        // A disk without partitions may carry a file system directly, so the disk itself becomes
        // the one candidate.
        if (parts.empty()) {
            VolumeDescription v;
            v.id = disk.kernelName;
            v.sizeSectors = readNumber(block / "size");
            candidates.push_back(v);
        }
        for (const auto& name : parts) {
            VolumeDescription v;
            v.id = name;
            v.startSector = readNumber(block / name / "start");
            v.sizeSectors = readNumber(block / name / "size");
            candidates.push_back(v);
        }
        for (auto& v : candidates) {
            v.diskNumber = disk.number;
            v.devicePath = volumeDevicePath(registry, v.id);
            if (!probeFileSystem(v.devicePath, v)) continue;
            v.mountPoint = mountPointOf(mountsFile, v.devicePath);
            struct statvfs st {};
            // Free space is known only through a mounted file system; otherwise `freeBytes` keeps
            // its initial value. f_bfree counts units of f_frsize, including blocks reserved for
            // root, and the cast makes the product 64 bits wide.
            if (!v.mountPoint.empty() && ::statvfs(v.mountPoint.c_str(), &st) == 0)
                v.freeBytes = static_cast<std::uint64_t>(st.f_bfree) * st.f_frsize;
            out.push_back(std::move(v));
        }
    }
    return out;
}

}  // namespace salvage::platform
