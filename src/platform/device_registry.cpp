#include "platform/device_registry.h"

#include <charconv>
#include <filesystem>
#include <fstream>

#include "platform/block_file.h"

namespace fs = std::filesystem;

namespace salvage::platform {

namespace {
constexpr std::string_view kPhysicalDrivePrefix = "\\\\.\\PhysicalDrive";

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string readFirstLine(const fs::path& p) {
    std::ifstream in(p);
    std::string line;
    std::getline(in, line);
    return line;
}
}  // namespace

std::string physicalDrivePath(int number) {
    return std::string(kPhysicalDrivePrefix) + std::to_string(number);
}

std::optional<int> physicalDriveNumber(std::string_view devicePath) {
    if (!startsWith(devicePath, kPhysicalDrivePrefix)) return std::nullopt;
    std::string_view digits = devicePath.substr(kPhysicalDrivePrefix.size());
    if (digits.empty()) return std::nullopt;
    int n = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || ptr != digits.data() + digits.size() || n < 0) return std::nullopt;
    return n;
}

bool isListableBlockDevice(const std::string& sysfsBlockDir, const std::string& name) {
    static const char* const kPrefixes[] = {"sd", "nvme", "mmcblk", "vd", "xvd", "hd"};
    for (const char* prefix : kPrefixes) {
        if (startsWith(name, prefix)) {
            // eMMC boot and RPMB areas are not disks a user recovers from.
            if (startsWith(name, "mmcblk") &&
                (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos))
                return false;
            return true;
        }
    }
    if (startsWith(name, "loop")) {
        std::error_code ec;
        fs::path backing = fs::path(sysfsBlockDir) / name / "loop" / "backing_file";
        return fs::exists(backing, ec) && !readFirstLine(backing).empty();
    }
    return false;
}

DeviceRegistry::DeviceRegistry(std::string sysfsRoot, std::string devRoot, bool scanBlockDevices)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)) {
    if (scanBlockDevices) refresh();
}

void DeviceRegistry::refresh() {
    std::vector<std::string> names = systemDiskNames(sysfsRoot_);
    std::lock_guard lock(mutex_);
    blockDevices_ = std::move(names);
}

int DeviceRegistry::attachImage(const std::string& path, Error* error) {
    Error openError;
    auto file = BlockFile::open(path, &openError);
    if (!file) {
        openError.detail = "cannot open disk image " + path + ": " + openError.detail;
        report(error, std::move(openError));
        return -1;
    }
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    std::string stored = ec ? path : absolute.lexically_normal().string();
    std::lock_guard lock(mutex_);
    auto all = numbered();
    for (const auto& d : all)
        if (d.backingPath == stored) return d.number;
    if (static_cast<int>(all.size()) >= kMaxDisks) {
        report(error, Error{ErrorKind::Limit, kNoSector, "cannot attach " + path + ": at most 26 disks can be listed"});
        return -1;
    }
    images_.push_back(stored);
    return static_cast<int>(all.size());
}

std::vector<DiskSource> DeviceRegistry::numbered() const {
    std::vector<DiskSource> out;
    for (const auto& name : blockDevices_) {
        if (static_cast<int>(out.size()) >= kMaxDisks) break;
        out.push_back({static_cast<int>(out.size()), name, systemDiskPath(devRoot_, name), false});
    }
    for (const auto& image : images_) {
        if (static_cast<int>(out.size()) >= kMaxDisks) break;
        out.push_back({static_cast<int>(out.size()), "", image, true});
    }
    return out;
}

std::vector<DiskSource> DeviceRegistry::disks() const {
    std::lock_guard lock(mutex_);
    return numbered();
}

std::optional<DiskSource> DeviceRegistry::disk(int number) const {
    std::lock_guard lock(mutex_);
    auto all = numbered();
    if (number < 0 || number >= static_cast<int>(all.size())) return std::nullopt;
    return all[static_cast<std::size_t>(number)];
}

std::optional<DiskSource> DeviceRegistry::findByPath(const std::string& path) const {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    std::string wanted = ec ? path : absolute.lexically_normal().string();
    std::lock_guard lock(mutex_);
    for (const auto& d : numbered())
        if (d.backingPath == wanted || d.backingPath == path) return d;
    return std::nullopt;
}

std::optional<std::string> DeviceRegistry::resolve(std::string_view devicePath) const {
    if (auto n = physicalDriveNumber(devicePath)) {
        auto d = disk(*n);
        if (!d) return std::nullopt;
        return d->backingPath;
    }
    if (devicePath.empty()) return std::nullopt;
    return std::string(devicePath);
}

}  // namespace salvage::platform
