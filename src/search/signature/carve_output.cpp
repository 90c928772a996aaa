#include "search/signature/carve_output.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "search/signature/carve_naming.h"

namespace salvage::search::signature {

std::string nextTypeFolder(const std::string& extension, const std::string& folder) {
    const auto underscore = folder.find('_');
    if (underscore == std::string::npos) return extension + "_001";
    unsigned long number = 0;
    const char* digits = folder.data() + underscore + 1;
    std::from_chars(digits, folder.data() + folder.size(), number);
    ++number;
    // "_00%d" up to 9, "_0%d" up to 99, "_%d" from 100 on.
    return extension + fmt::format("_{:03}", number);
}

std::string passFolderName(CarvePassKind pass) { return pass == CarvePassKind::General ? "General" : "Omitted"; }

CarveOutput::CarveOutput(std::filesystem::path root, CarveFamily family, CarvePassKind pass)
    : root_(std::move(root)), passFolder_(root_ / passFolderName(pass)), family_(family), pass_(pass) {}

bool CarveOutput::preparePass() {
    std::error_code error;
    std::filesystem::create_directories(passFolder_, error);
    return std::filesystem::is_directory(passFolder_, error);
}

OpenedFile CarveOutput::open(TypeRow& row) {
    if (++row.count > kFilesPerFolder) {
        row.count = 1;
        row.folder = nextTypeFolder(row.extension, row.folder);
    }
    const std::filesystem::path folder = passFolder_ / row.folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const auto underscore = row.folder.find('_');
    const std::string suffix = underscore == std::string::npos ? std::string() : row.folder.substr(underscore);

    // Permission denied on one name: the next number is tried, as long as
    // numbers last.
    for (int attempt = 0; attempt < 100000; ++attempt) {
        std::string name;
        if (family_ == CarveFamily::Photo)
            name = fmt::format("{}{:05}{}.{}", pass_ == CarvePassKind::General ? "GNDR" : "THDR", ++photoNumber_,
                               suffix, row.extension);
        else
            name = fmt::format("{}{:05}{}.{}", row.extension, ++row.lastNumber, suffix, row.extension);
        const std::string path = (folder / name).string();
        // Photo Search replaces a file of the same name; the other screen
        // truncates and rewrites it.
        if (family_ == CarveFamily::Photo) ::unlink(path.c_str());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) return {fd, name, path};
        if (errno != EACCES) break;
    }
    return {};
}

bool CarveOutput::placeDated(OpenedFile& file, const formats::MediaDate& taken, std::string_view model,
                             std::string_view typeKey) {
    const DatedName name = datedName(taken, model, typeKey);
    const std::filesystem::path folder = root_ / name.folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return false;
    for (unsigned n = 1; n < 100000; ++n) {
        const std::string leaf = numberedName(name, n);
        const std::string path = (folder / leaf).string();
        // No-replace rename: a name already taken moves on to the next
        // number, whether another file of this carve or of an earlier one
        // holds it.
        if (::renameat2(AT_FDCWD, file.path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
            if (errno == EEXIST) continue;
            // A file system without the no-replace rename: the name is
            // tested first.
            if (errno != EINVAL) return false;
            if (::access(path.c_str(), F_OK) == 0) continue;
            if (std::rename(file.path.c_str(), path.c_str()) != 0) return false;
        }
        const std::time_t when = timeOf(taken);
        const struct timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        file.name = leaf;
        file.path = path;
        return true;
    }
    return false;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace salvage::search::signature
