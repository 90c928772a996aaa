/*
 * Finds the running executable, splits program paths into folder and base name, and prepares a
 * temporary folder for the user. The two splitting functions work on the text alone and never
 * touch the disk. The other two signal failure with an empty string, the temporary folder with a
 * reported reason as well.
 */
#include "platform/program_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace salvage::platform {

std::string programFile() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string folderOfProgram(std::string_view file) {
    auto slash = file.rfind('/');
    if (slash == std::string_view::npos) return "/";
    if (slash == 0) return "/";
    return std::string(file.substr(0, slash));
}

// The suffix is matched in either case: "/opt/Salvage.EXE" gives "Salvage".
std::string baseNameOfProgram(std::string_view file) {
    auto slash = file.rfind('/');
    std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    constexpr std::string_view kExe = ".exe";
    if (name.size() >= kExe.size()) {
        std::string_view tail = name.substr(name.size() - kExe.size());
        bool isExe = true;
        for (std::size_t i = 0; i < kExe.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(tail[i])) != kExe[i]) isExe = false;
        if (isExe) name.remove_suffix(kExe.size());
    }
    return std::string(name);
}

std::string privateTempFolder(Error* error) {
    const char* base = std::getenv("TMPDIR");
    std::string root = (base && *base) ? base : "/tmp";
    std::string folder = root + "/salvage-" + std::to_string(::getuid());
    // EEXIST is accepted so that a folder from an earlier run is reused. The name may then hold
    // something else, which is why the checks below follow.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int code = errno;
        report(error, Error{ErrorKind::CannotOpen, kNoSector,
                            "cannot create temporary folder " + folder + ": " + std::strerror(code), code});
        return {};
    }
    struct stat st{};
    // lstat does not follow a link, so a link at the name fails the folder test instead of being
    // judged by its target.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        report(error, Error{ErrorKind::CannotOpen, kNoSector,
                            "temporary folder " + folder + " is not a private folder of this user"});
        return {};
    }
    // Tightens a reused folder only when group or others have a permission bit: 0755 & 0077 is
    // 0055, so chmod runs; 0700 leaves 0 and is kept.
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        const int code = errno;
        report(error, Error{ErrorKind::CannotOpen, kNoSector,
                            "cannot make temporary folder " + folder + " private: " + std::strerror(code), code});
        return {};
    }
    return folder;
}

}  // namespace salvage::platform
