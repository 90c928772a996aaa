#pragma once
// What a carving pass works with and reports: the type list it counts files
// in, the files it closes, and its counters.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_check.h"
#include "formats/media_date.h"

namespace salvage::search::signature {

// Photo Search keeps one file open at a time and names files GNDR/THDR +
// number; the Video and signature screen opens one per matching definition
// and names them by their extension.
enum class CarveFamily { Photo, Multi };
enum class CarvePassKind { General, Thorough };

// How a carved file's end was found.
enum class CarveEnd {
    Format,       // its own structure says where it ends
    NextHeader,   // the next header found cut it
    MaximumSize,  // its type's maximum size was reached
    RangeEnd,     // the range ended (or the search was stopped) while it grew
};
std::string_view carveEndName(CarveEnd end);  // "format", "next header", ...

// One row per extension: the files written into its current folder, the
// folder, and (Video and signature) the last file number of the type.
struct TypeRow {
    std::string extension;  // upper case, without separator ("JPG")
    std::uint64_t count = 0;
    std::string folder;
    std::uint64_t lastNumber = 0;
    std::uint64_t found = 0;  // files carved of this type, all passes
};

class TypeList {
public:
    // The row of `extension` (as typed in a definition: any case, with or
    // without its separator), added at the end when there is none.
    std::size_t rowOf(std::string_view extension);
    // Each pass starts with count 0 and the folder named after the type.
    void resetForPass();
    const std::vector<TypeRow>& rows() const { return rows_; }
    TypeRow& row(std::size_t index) { return rows_[index]; }

private:
    std::vector<TypeRow> rows_;
};

// The key of an extension as the type list holds it: without its leading
// separator, upper case, and only letters and digits (anything else becomes
// "_"), so that it can name folders and files.
std::string extensionKey(std::string_view extension);

// A stretch of the device a carved file's bytes lie in.
struct CarvedRun {
    std::uint64_t firstSector = 0;
    std::uint64_t bytes = 0;
};

// A file the engine closed.
struct CarvedFile {
    std::string name;  // "GNDR00001.JPG"
    std::string path;  // full path
    std::size_t typeIndex = 0;
    std::string extension;  // key of its type row
    std::uint64_t startSector = 0;
    std::uint64_t size = 0;
    CarveEnd end = CarveEnd::NextHeader;
    // Intact: its format found its end and the structure held up to it;
    // a file cut at the next header, its maximum size or the range's end is
    // checked as a listed file is (damaged where its structure breaks);
    // Unchecked: a type without a check.
    formats::FileCheck check = formats::FileCheck::Unchecked;
    // The runs of the device it was put together from (1: one run from
    // startSector).
    std::uint32_t pieces = 1;
    // Where its bytes lie, in file order (one run unless put together from
    // pieces).
    std::vector<CarvedRun> runs;
    // When it was taken, as its own bytes say (read when files are named by
    // date), and the camera model as recorded (raw: not yet safe for a name).
    std::optional<formats::MediaDate> taken;
    std::string model;
    // Folded: its bytes equal those of the file carved earlier at this path,
    // and it was not written again (`path` is empty then).
    std::string duplicateOf;
};

struct CarveCounters {
    std::atomic<std::uint64_t> general{0};   // files found by general passes
    std::atomic<std::uint64_t> thorough{0};  // files found by thorough passes
    std::atomic<std::uint64_t> folded{0};    // files not written again: equal to an earlier one
};

}  // namespace salvage::search::signature
