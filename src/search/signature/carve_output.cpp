#include "search/signature/carve_output.h"

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <system_error>

#include "platform/path_ops.h"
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

OpenedFile CarveOutput::create(TypeRow& row) {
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
        // A file of the same name is replaced: the name is removed (a link,
        // never what it points at) and made anew.
        platform::removeFile(path);
        int failure = 0;
        if (auto file = platform::OutputFile::create(path, failure, platform::OutputFileOptions{0644}))
            return {std::move(file), name, path};
        if (failure != EACCES) break;
    }
    return {};
}

bool CarveOutput::placeDated(OpenedFile& file, const formats::MediaDate& taken, std::string_view model,
                             std::string_view typeKey) {
    if (!file.file) return false;
    const DatedName name = datedName(taken, model, typeKey);
    const std::filesystem::path folder = root_ / name.folder;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return false;
    for (unsigned n = 1; n < 100000; ++n) {
        const std::string leaf = numberedName(name, n);
        const std::string path = (folder / leaf).string();
        // A name already taken moves on to the next number, whether another
        // file of this carve or of an earlier one holds it.
        if (const int moved = file.file->moveTo(path); moved != 0) {
            if (moved == EEXIST) continue;
            return false;
        }
        const TimeInstant when{static_cast<std::int64_t>(timeOf(taken)), 0};
        file.file->setTimes(platform::FileTimes{when, when});
        file.name = leaf;
        file.path = path;
        return true;
    }
    return false;
}

}  // namespace salvage::search::signature
