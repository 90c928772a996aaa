#pragma once
// One carving pass over a range of sectors: every sector is tested for the
// headers of a definition list; a header starts a file at its sector, which
// grows until the next header, its type's maximum size or the range's end,
// unless its format says where it ends: then it is cut there exactly and the
// search goes on after it, and a header whose structure fails right away is
// no file at all. A length field that points past the range's end ends the
// file where its data stops being that format (the structures before that
// field; damaged), or makes it no file when that is its first structure.
// The range is read by the sweep loop: a sector that
// cannot be read is recorded and gives the files holding it zeros, and
// they are reported damaged.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/scan_progress.h"
#include "search/signature/carve_types.h"
#include "search/signature/definitions/definition_list.h"
#include "search/signature/duplicate_fold.h"
#include "storage/sector_reader.h"

namespace salvage::search::signature {

struct SectorSpan {
    std::uint64_t first = 0;
    std::uint64_t end = 0;  // one past the last sector
};

// Sectors of a block of the sweep (256 KiB).
inline constexpr std::uint32_t kCarveChunkSectors = 512;

struct CarveRequest {
    std::string devicePath;
    std::uint64_t startSector = 0;
    std::uint64_t endSector = 0;  // one past the last sector
    std::filesystem::path outputRoot;
    CarveFamily family = CarveFamily::Photo;
    CarvePassKind pass = CarvePassKind::General;
    // Cut files where their format ends (false: next header and maximum
    // size only).
    bool trim = true;
    // Put JPEGs written in pieces back together (with trim).
    bool reassemble = true;
    // The cluster size of the file system the range holds, when one was
    // found: the size of the pieces a fragmented file lies in (0: unknown,
    // 4 KiB and 512 bytes are tried).
    std::uint32_t fragmentBytes = 0;
    // Photos and clips whose bytes say when they were taken go to
    // ROOT/YYYY/YYYY-MM/ under that date (files without one keep the pass
    // folder and its names).
    bool nameByDate = false;
    // Set: a file equal to one kept earlier (this index lives across the
    // passes of a carve) is removed again and reported as folded.
    DuplicateIndex* duplicates = nullptr;
    // Files are found and reported (with their runs) but nothing is
    // written: outputRoot, nameByDate and duplicates are not used.
    bool locateOnly = false;
    // Sectors that belong to something else, [first, end) ordered and apart:
    // no header is looked for in them, a file that grows stops before them,
    // a file whose format would end it inside them is no file, and a JPEG's
    // pieces are looked for around them.
    std::vector<SectorSpan> claimed;
};

enum class MediaAction { Cancel, Retry };

struct CarveHooks {
    // Every file the pass closes (reportCarvedFile).
    std::function<void(const CarvedFile&)> carved;
    // The device cannot be opened, or a block's read failed (before its
    // sectors are read again one by one): stop, or open it again and read
    // once more. Empty: retry.
    std::function<MediaAction()> mediaRemoved;
};

struct CarvePassResult {
    bool deviceOpened = false;
    // An output file could not be created or written: the search stopped
    // ("Unable to continue saving recovered data. ...").
    bool destinationFailed = false;
    bool stopped = false;
    // Sectors that could not be read even after a retry: they are recorded
    // in the device's unreadable ranges and the files holding them got zeros
    // there (and are damaged).
    std::uint64_t unreadableSectors = 0;
};

// Runs one pass; progress.currentSector follows the sectors examined, a stop
// request ends the pass at the next sector. Types are counted in `types`
// (reset for the pass first), files found in `counters`.
CarvePassResult carvePass(storage::SectorReader& reader, const CarveRequest& request, const DefinitionList& list,
                          TypeList& types, CarveCounters& counters, ScanProgress& progress,
                          const CarveHooks& hooks = {});

}  // namespace salvage::search::signature
