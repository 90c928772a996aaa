#pragma once
// Where carved files go and what they are called: the pass folder under the
// output root, a folder per type that moves on to TYPE_001, TYPE_002, ...
// after every 50,000 files, and the file names of the two families
// (GNDR00001.JPG / THDR00001.JPG for Photo Search, MP400001.MP4 for the
// Video and signature screen).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "formats/media_date.h"
#include "platform/output_file.h"
#include "search/signature/carve_types.h"

namespace salvage::search::signature {

inline constexpr std::uint64_t kFilesPerFolder = 50000;

// The folder name after `folder` once it holds 50,000 files: "JPG" becomes
// "JPG_001", "JPG_009" "JPG_010", "JPG_099" "JPG_100".
std::string nextTypeFolder(const std::string& extension, const std::string& folder);

// "General" or "Omitted".
std::string passFolderName(CarvePassKind pass);

// An output file open for writing.
struct OpenedFile {
    std::unique_ptr<platform::OutputFile> file;  // nullptr: the destination failed
    std::string name;
    std::string path;
};

class CarveOutput {
public:
    CarveOutput(std::filesystem::path root, CarveFamily family, CarvePassKind pass);

    // Creates the pass folder; false when it cannot be made.
    bool preparePass();
    // Counts a new file of `row` (moving the row on to a new folder when
    // the current one is full), makes its folder and opens it for writing
    // under the family's name. A name whose file cannot be opened for lack
    // of permission is passed over for the next number. A file of the same
    // name from an earlier pass is replaced. No file: the destination failed.
    OpenedFile create(TypeRow& row);

    // The naming step of a file whose date is known: the closed file
    // `file` moves to ROOT/YYYY/YYYY-MM/ under its date-taken name (with a
    // counter when the name is taken; an existing file is never replaced)
    // and its modification time becomes that date. On success `file` names
    // the new place; on failure it stays where and as it was.
    bool placeDated(OpenedFile& file, const formats::MediaDate& taken, std::string_view model,
                    std::string_view typeKey);
    // The folder under which the pass folder lies.
    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
    std::filesystem::path passFolder_;
    CarveFamily family_;
    CarvePassKind pass_;
    std::uint64_t photoNumber_ = 0;  // Photo Search numbers the files of a pass
};

}  // namespace salvage::search::signature
