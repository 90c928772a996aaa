#pragma once
// Writing one recovered file: the volume says where its data lies, the
// writer copies it to the destination.

#include <memory>
#include <string>

#include "common/file_entry.h"
#include "common/partition_params.h"
#include "fs/allocation_map.h"
#include "fs/volume.h"
#include "save/file_writer.h"
#include "save/save_prompts.h"
#include "save/save_session.h"
#include "storage/sector_reader.h"

namespace salvage::save {

// The volume a save reads its files from.
using SaveVolume = std::shared_ptr<const fs::Volume>;

// The volume of a scan target, with `allocation` as its allocation map, or
// a map of its own (read on first use) when none is given. Null for a
// target of no known file system.
SaveVolume saveVolumeFor(storage::SectorReader& reader, const fs::ScanTarget& target,
                         std::shared_ptr<const fs::AllocationMap> allocation = nullptr);

// Whether the written file takes the modification time its entry records.
enum class RecordedTime { Apply, Ignore };

// Writes `entry`'s file to `targetPath`, its data read where `volume` says
// it lies. A deleted file whose data is overwritten is still written, and
// counted in filesOverwritten. Data past the volume's end is not written: a
// file that loses part of its size so is counted in filesCutAtVolumeEnd (its
// outcome is Written: all there was). NotWritten when the volume has no data
// for the entry (an unreadable NTFS record, resident content that does not
// fit its record): nothing is written, nothing asked, nothing counted but its
// ledger line.
WriteOutcome writeEntryFile(SaveSession& session, SavePrompts& prompts, const fs::Volume& volume,
                            const std::string& targetPath, const results::FileEntry& entry,
                            std::string* writtenPath = nullptr, RecordedTime time = RecordedTime::Apply);

}  // namespace salvage::save
