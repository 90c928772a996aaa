#pragma once
// Writes one recovered file: resolves the target (name conflicts, missing or
// too-long folders), then copies the file's data unit by unit from the
// source through one buffer, checking every read and every write.

#include <cstdint>
#include <optional>
#include <string>

#include "common/file_time.h"
#include "fs/file_data.h"
#include "fs/volume.h"
#include "save/save_prompts.h"
#include "save/save_session.h"

namespace salvage::save {

// The transfer unit: 8 sectors, or 64 sectors when the file has more than
// 128 sectors.
constexpr std::uint32_t transferUnitSectors(std::uint64_t size) { return fs::sectorsForBytes(size) > 128 ? 64 : 8; }

enum class WriteOutcome {
    Written,     // the whole file
    Skipped,     // name conflict answered with Skip, long path ignored, Skip pressed
    Stopped,     // Stop ended the file where it stood
    ReadFailed,  // a source read failed; the file keeps what was written
    Failed,      // the target could not be opened or written
    NotWritten,  // nothing to write (unreadable record); not counted
};

struct WriteRequest {
    std::string targetPath;  // destination folder + name (already cleaned)
    std::string name;        // shown in the progress
    std::uint64_t size = 0;
    const char* memoryMessage = nullptr;  // the writer's out-of-memory text
    // The modification time the file's entry records; the written file
    // takes it.
    std::optional<TimeInstant> modifiedTime;
    // The data was cut where it left the volume, short of `size`: written
    // in full it counts in filesCutAtVolumeEnd, not in filesWritten.
    bool cutAtVolumeEnd = false;
};

// Appended to the name of a file whose write failed part way.
inline constexpr const char* kIncompleteSuffix = ".incomplete";

// Copies `data`, read from `source` (its byte limit applies), to the
// request's target. Counts the file in filesDone (also when skipped or
// failed) and failures in filesFailed, and gives it its ledger line (a file
// written whole is asked about by the session's damage check); reports
// write errors through the prompts unless in quiet mode. A file whose write
// fails part way is set apart under its ".incomplete" name before the
// message about it shows. The path written to is returned in `writtenPath`
// when given.
WriteOutcome writeRecoveredFile(SaveSession& session, SavePrompts& prompts, const fs::Volume& source,
                                const WriteRequest& request, const fs::FileData& data,
                                std::string* writtenPath = nullptr);

}  // namespace salvage::save
