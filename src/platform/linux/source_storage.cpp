// Whether a destination folder lies on the source, on Linux: by device
// numbers and the sysfs tree (a partition's disk, a loop device's backing
// file).
#include "platform/source_storage.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <system_error>

namespace salvage::platform {

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string firstLineOf(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return trimmed(line);
}

std::string numberText(dev_t device) { return std::to_string(major(device)) + ":" + std::to_string(minor(device)); }

// The sysfs folder of block device `device`, resolved through its link in
// dev/block; empty when sysfs does not know it.
std::filesystem::path sysfsFolderOf(dev_t device, const std::string& sysfsRoot) {
    std::error_code ec;
    const auto folder =
        std::filesystem::canonical(std::filesystem::path(sysfsRoot) / "dev" / "block" / numberText(device), ec);
    return ec ? std::filesystem::path() : folder;
}

// The whole disk a block device belongs to: a partition's folder lies in
// its disk's folder and holds a "partition" file.
std::filesystem::path diskFolderOf(dev_t device, const std::string& sysfsRoot) {
    const auto folder = sysfsFolderOf(device, sysfsRoot);
    if (folder.empty()) return {};
    std::error_code ec;
    if (std::filesystem::exists(folder / "partition", ec)) return folder.parent_path();
    return folder;
}

}  // namespace

bool fileSystemOnSource(dev_t fsDevice, const SourceIdentity& source, const std::string& sysfsRoot) {
    if (source.isBlockDevice) {
        if (fsDevice == source.device) return true;
        const auto fsDisk = diskFolderOf(fsDevice, sysfsRoot);
        return !fsDisk.empty() && fsDisk == diskFolderOf(source.device, sysfsRoot);
    }
    if (source.imagePath.empty()) return false;
    // A file system mounted from the image through a loop device.
    const auto fsDisk = diskFolderOf(fsDevice, sysfsRoot);
    if (fsDisk.empty()) return false;
    const std::string backing = firstLineOf(fsDisk / "loop" / "backing_file");
    if (backing.empty()) return false;
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(backing, ec);
    return (ec ? std::filesystem::path(backing) : canonical) == std::filesystem::path(source.imagePath);
}

bool folderOnSourceStorage(const std::string& folder, const std::string& sourceFile, const std::string& sysfsRoot) {
    if (folder.empty() || sourceFile.empty()) return false;
    struct stat sourceStat {};
    if (::stat(sourceFile.c_str(), &sourceStat) != 0) return false;
    SourceIdentity source;
    if (S_ISBLK(sourceStat.st_mode)) {
        source.isBlockDevice = true;
        source.device = sourceStat.st_rdev;
    } else {
        std::error_code ec;
        source.imagePath = std::filesystem::canonical(sourceFile, ec).string();
        if (ec) return false;
    }

    // The folder itself, or the nearest ancestor that exists: where a new
    // folder would be made.
    std::error_code ec;
    std::filesystem::path probe = std::filesystem::absolute(folder, ec).lexically_normal();
    if (ec) return false;
    struct stat folderStat {};
    while (::stat(probe.c_str(), &folderStat) != 0) {
        if (!probe.has_relative_path()) return false;
        probe = probe.parent_path();
    }
    if (fileSystemOnSource(folderStat.st_dev, source, sysfsRoot)) return true;
    return false;
}

}  // namespace salvage::platform
