/*
 * Builds a file's preview in at most two bounded reads: the first 4 KiB decide the kind of look,
 * and only a picture is read again, up to 4 MiB. The row entry point first finds the volume that a
 * save of the row would use, then hands over to the entry reader. How the read ended becomes a
 * one-line note. Nothing is kept between calls.
 */
#include "app/file_preview_read.h"

#include <fmt/format.h>

#include "app/save_scan.h"
#include "storage/format_size.h"

namespace salvage::app {

namespace {

using Status = save::FileHead::Status;

// An empty result means the read itself left nothing to explain; readFilePreview then checks
// whether the bytes are only part of the file.
std::string noteOf(const save::FileHead& head, std::uint64_t fileSize) {
    switch (head.status) {
        case Status::NoData:
            return "Nothing can be read of this file: the volume holds no data for it.";
        case Status::ReadFailed:
            return fmt::format("Sector {} cannot be read: only the first {} bytes are shown.", head.failedSector,
                               head.bytes.size());
        case Status::DataEnds:
            return fmt::format("The file's data ends after {} of its {} bytes{}.", head.bytes.size(), fileSize,
                               head.cutAtVolumeEnd ? ", at the end of its volume" : "");
        case Status::Read:
        case Status::Cancelled:
            break;
    }
    return {};
}

}  // namespace

FilePreview readFilePreview(const fs::Volume& volume, const results::FileEntry& entry,
                            const std::atomic<bool>* cancel) {
    FilePreview preview;
    preview.fileSize = entry.size;
    if (entry.folder) return preview;
    // Without this branch the status would stay at its default, NoData, as if the volume held
    // nothing for the file.
    if (entry.size == 0) {
        preview.status = Status::Read;
        preview.note = "The file is empty.";
        return preview;
    }
    save::FileHead head = save::readFileHead(volume, entry, kPreviewHeadBytes, cancel);
    PreviewKind kind = previewKindOf(entry.name, head.bytes);
    // A picture is read further, as far as its decoder may need.
    if (kind == PreviewKind::Picture && head.status == Status::Read && entry.size > head.bytes.size())
        head = save::readFileHead(volume, entry, kPicturePreviewBytes, cancel);
    // Tested after both reads and before the kind is stored, so a cancelled preview keeps kind
    // Nothing and no bytes, with only its size set.
    if (head.status == Status::Cancelled) return preview;
    preview.kind = kind;
    preview.status = head.status;
    preview.note = noteOf(head, entry.size);
    // A note on a failed or short read takes precedence. A 10000-byte text read without trouble
    // has 4096 bytes here and gets this one.
    if (preview.note.empty() && entry.size > head.bytes.size())
        preview.note = fmt::format("The first {} of {} are shown.", storage::formatSizeTrimmed(head.bytes.size()),
                                   storage::formatSizeTrimmed(entry.size));
    // The move comes last because the notes above still need the size of head.bytes.
    preview.bytes = std::move(head.bytes);
    return preview;
}

FilePreview readRowPreview(storage::SectorReader& reader, search::BasicSearchState& state, const results::FileRow& row,
                           const std::atomic<bool>* cancel) {
    if (row.isFolder()) return {};
    const save::SaveScan scan = saveScanOf(reader, state);
    const save::SaveVolume volume = save::volumeOf(scan, row.entry);
    if (!volume) {
        FilePreview none;
        none.fileSize = row.entry.size;
        none.note = "Nothing can be read of this file: its file system cannot be opened.";
        return none;
    }
    return readFilePreview(*volume, row.entry, cancel);
}

}  // namespace salvage::app
