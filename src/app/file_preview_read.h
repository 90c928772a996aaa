#pragma once
// Reading what the preview of a file shows: its first bytes through the
// volume a save reads it from, bounded (4 KiB, or 4 MiB of a picture), and
// what the read says about the file (cut short, unreadable, no data).

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "app/file_preview.h"
#include "common/file_row.h"
#include "fs/volume.h"
#include "save/file_data_reader.h"
#include "search/basic/basic_search.h"
#include "storage/sector_reader.h"

namespace salvage::app {

struct FilePreview {
    PreviewKind kind = PreviewKind::Nothing;
    // The file's first bytes: up to kPicturePreviewBytes of a picture,
    // kPreviewHeadBytes of anything else.
    std::vector<std::uint8_t> bytes;
    std::uint64_t fileSize = 0;
    save::FileHead::Status status = save::FileHead::Status::NoData;
    // One line on what is shown when it is less than the file or less than
    // it should be; "" when the bytes shown are simply its first ones.
    std::string note;
};

// The preview of `entry`'s file, read through `volume`; `cancel` ends the
// read between units (the preview is then of kind Nothing).
FilePreview readFilePreview(const fs::Volume& volume, const results::FileEntry& entry,
                            const std::atomic<bool>* cancel = nullptr);

// The preview of a file row of a scan's list, read through the volume its
// save would read it from. A folder row has none.
FilePreview readRowPreview(storage::SectorReader& reader, search::BasicSearchState& state, const results::FileRow& row,
                           const std::atomic<bool>* cancel = nullptr);

}  // namespace salvage::app
