#include "search/signature/carve_pass.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "common/bytes.h"
#include "formats/file_check.h"
#include "formats/file_end.h"
#include "formats/jpeg_segments.h"
#include "formats/media_date.h"
#include "fs/volume_reader.h"
#include "search/signature/carve_output.h"
#include "search/signature/carve_window.h"
#include "search/signature/device_byte_source.h"
#include "search/signature/header_matcher.h"
#include "search/signature/jpeg_reassembly.h"
#include "search/signature/movie_reassembly.h"
#include "search/signature/zip_reassembly.h"
#include "storage/sweep.h"

namespace salvage::search::signature {

namespace {

constexpr std::size_t kChunkBytes = std::size_t{kCarveChunkSectors} * kSectorSize;
// Below this many sectors before the range's end a failed chunk is passed
// over without asking (the end of a disk often cannot be read).
constexpr std::uint64_t kQuietFailureSectors = 262144;
// Bytes written at a time when a file whose end is known is written out.
constexpr std::size_t kCopyBytes = 1 << 20;
// Sectors the window ahead of the sweep holds at most: a file up to this
// long is read once, to find its end and to write it.
constexpr std::uint32_t kWindowSectors = 32768;
// A JPEG segment holds at most 65,535 bytes: a JPEG inside one starts at
// most this many sectors after the photo that holds it.
constexpr std::uint64_t kJpegSegmentSectors = 65536 / kSectorSize + 1;

struct PendingFile {
    OpenedFile file;
    std::size_t typeIndex = 0;
    std::uint64_t maximumSize = 0;
    std::uint64_t startSector = 0;
    std::uint64_t size = 0;
    bool failed = false;  // a write of it failed
    bool holed = false;   // it holds zeros for sectors that could not be read
    ContentHash hash;     // of the bytes written, for folding duplicates
};

// The pass is a visitor of the sweep loop: each run of sectors is searched
// for headers in place, the pending files take the run's bytes, and a
// missing sector gives them zeros and makes them damaged.
class Pass final : public storage::SweepVisitor {
public:
    Pass(storage::SectorReader& reader, const CarveRequest& request, const DefinitionList& list, TypeList& types,
         CarveCounters& counters, ScanProgress& progress, const CarveHooks& hooks)
        : reader_(reader),
          request_(request),
          list_(list),
          matcher_(list),
          types_(types),
          counters_(counters),
          progress_(progress),
          hooks_(hooks),
          output_(request.outputRoot, request.family, request.pass),
          window_(request.endSector, kWindowSectors),
          zeros_(kChunkBytes),
          rowOfRecord_(list.records.size()) {
        for (std::size_t r = 0; r < list.records.size(); ++r) rowOfRecord_[r] = types_.rowOf(list.records[r].extension);
        if (request.fragmentBytes != 0) reassembly_.blockSizes = {request.fragmentBytes};
        // Claimed sectors are another file's to the reassembly as well.
        for (const SectorSpan& span : request.claimed)
            if (span.end > span.first) taken_[span.first] = span.end;
    }

    CarvePassResult run() {
        types_.resetForPass();
        progress_.firstSector = request_.startSector;
        progress_.lastSector = request_.endSector;
        progress_.currentSector = request_.startSector;
        if (!request_.locateOnly && !output_.preparePass()) {
            result_.destinationFailed = true;
            return result_;
        }
        if (!openDevice()) return result_;
        expected_ = request_.startSector;
        storage::sweep(*device_.device(), {request_.startSector, request_.endSector}, kCarveChunkSectors, *this,
                       &progress_);
        // The sweep's buffer is gone: what is closed now is read afresh.
        chunk_ = nullptr;
        window_.setRun(nullptr, 0, 0);
        // A hole at the range's end: the pending files take its zeros.
        if (!stopped()) passHole(request_.endSector);
        finishPending(CarveEnd::RangeEnd);
        result_.unreadableSectors += window_.takeNewMissing();
        result_.stopped = progress_.stopping();
        // A stopped pass keeps the sector it got to: "stopped at sector N".
        if (!result_.stopped)
            progress_.currentSector = request_.endSector;
        else if (stoppedAt_ < request_.endSector)
            progress_.currentSector = stoppedAt_;
        return result_;
    }

    std::uint64_t sectors(std::uint64_t first, std::span<std::uint8_t> bytes) override {
        // A hole of the image the sweep stepped over: zeros.
        passHole(first);
        std::uint64_t next = searchRun(first, bytes.data(), bytes.size() / kSectorSize);
        // What the window read ahead of the sweep for the files found is
        // searched where it lies, and not read again.
        while (!stopped() && window_.holdsFrom(next)) next = searchHeld(window_.takeRun(next));
        // A JPEG that starts in the last sectors searched is kept for the
        // next JPEG's look back.
        if (!jpegStarts_.empty() && jpegStarts_.back() + kJpegSegmentSectors >= next)
            window_.keepTail(jpegStarts_.front(), next);
        chunk_ = nullptr;
        window_.setRun(nullptr, 0, 0);
        result_.unreadableSectors += window_.takeNewMissing();
        // A stop, or a destination that failed: nothing more is read.
        if (stopped()) {
            stoppedAt_ = next;
            return request_.endSector;
        }
        expected_ = next;
        return next;
    }

    // Zeros cost nothing to search; the holes of an image file are stepped
    // over (when no file is pending, without looking at them).
    bool skipsHoles() const override { return true; }

    // Sectors that could not be read: the pending files take zeros for them
    // and are no longer whole; no header is looked for in them.
    void missing(std::uint64_t first, std::uint64_t count) override {
        passHole(first);
        result_.unreadableSectors += window_.noteMissing(first, count);
        progress_.currentSector.store(first + count, std::memory_order_relaxed);
        expected_ = first + count;
        if (stopped()) return;
        for (PendingFile& p : pending_) p.holed = true;
        chunk_ = zeros_.data();
        flushChunkEnd(static_cast<std::uint32_t>(count));
        chunk_ = nullptr;
    }

    // A failed block (away from the range's end, where the end of a disk
    // often cannot be read, it is passed over without asking): the user is
    // asked for the media, which is opened again for one more read of it.
    storage::Device* blockFailed(std::uint64_t first, std::uint64_t /*count*/) override {
        if (request_.endSector - first < kQuietFailureSectors) return nullptr;
        if (askMedia() == MediaAction::Cancel) {
            progress_.stopRequested = true;
            return nullptr;
        }
        fs::VolumeReader reopened{reader_.openDevice(request_.devicePath)};
        if (!reopened.device()) return nullptr;
        device_ = std::move(reopened);
        window_.setDevice(device_.device().get());
        return device_.device().get();
    }

private:
    bool stopped() const { return progress_.stopping() || result_.destinationFailed; }
    // Where the pass was when it stopped: the end of the last block searched.
    std::uint64_t stoppedAt_ = std::numeric_limits<std::uint64_t>::max();

    bool openDevice() {
        for (;;) {
            device_ = fs::VolumeReader{reader_.openDevice(request_.devicePath)};
            if (device_.device()) {
                window_.setDevice(device_.device().get());
                result_.deviceOpened = true;
                return true;
            }
            if (askMedia() == MediaAction::Cancel) {
                progress_.stopRequested = true;
                return false;
            }
        }
    }

    // Searches the run of `count` sectors from `first` in place; returns
    // where the search goes on.
    std::uint64_t searchRun(std::uint64_t first, const std::uint8_t* data, std::uint64_t count) {
        chunk_ = data;
        window_.setRun(data, first, count);
        const std::uint64_t next = examineChunk(first, static_cast<std::uint32_t>(count));
        if (!stopped() && next == first + count) flushChunkEnd(static_cast<std::uint32_t>(count));
        return next;
    }

    // Searches sectors the window holds block by block, the blocks the sweep
    // would have handed over; returns where the search goes on.
    std::uint64_t searchHeld(const CarveWindow::Run& run) {
        std::uint64_t at = run.first;
        while (at < run.end && !stopped()) {
            const std::uint64_t blockEnd = std::min(run.end, (at / kCarveChunkSectors + 1) * kCarveChunkSectors);
            const auto count = static_cast<std::uint32_t>(blockEnd - at);
            chunk_ = run.base + (at - run.baseFirst) * kSectorSize;
            window_.setRun(run.base, run.baseFirst, run.end - run.baseFirst);
            const std::uint64_t next = examineChunk(at, count);
            if (!stopped() && next == blockEnd) flushChunkEnd(count);
            at = next;
        }
        return at;
    }

    // The sweep goes on at `first` after a hole of the image: the files
    // pending take its zeros (as far as they grow), searched as any sectors
    // are; once none is pending, the rest of it is passed over.
    void passHole(std::uint64_t first) {
        while (expected_ < first && !pending_.empty() && !stopped()) {
            const std::uint64_t count = std::min<std::uint64_t>(first - expected_, kCarveChunkSectors);
            const std::uint64_t next = searchRun(expected_, zeros_.data(), count);
            expected_ = std::max(next, expected_ + count);
        }
        chunk_ = nullptr;
        window_.setRun(nullptr, 0, 0);
        expected_ = std::max(expected_, first);
    }

    MediaAction askMedia() { return hooks_.mediaRemoved ? hooks_.mediaRemoved() : MediaAction::Retry; }

    // Examines the sectors of the chunk; returns where reading goes on: the
    // chunk's end, or the sector after a file whose end its format gave.
    std::uint64_t examineChunk(std::uint64_t position, std::uint32_t count) {
        std::vector<std::uint32_t>& matches = matches_;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint64_t sector = position + k;
            progress_.currentSector.store(sector, std::memory_order_relaxed);
            if (progress_.stopping()) return position + count;
            if (const std::uint64_t after = claimedEnd(sector); after != 0) {
                // Another file's sectors: what grew stops before them, and
                // the search goes on after them.
                finishPendingAt(std::size_t{k} * kSectorSize);
                // Not read here: a JPEG after them reads back into them.
                noteJpegStart(std::min(after, request_.endSector) - 1);
                if (after >= position + count) return std::min(after, request_.endSector);
                k = static_cast<std::uint32_t>(after - position) - 1;
                continue;
            }
            const std::uint8_t* bytes = chunk_ + std::size_t{k} * kSectorSize;
            if (startsLikeJpeg(bytes)) noteJpegStart(sector);
            matches.clear();
            matcher_.match(bytes, std::size_t{count - k} * kSectorSize, [&](std::uint32_t record) {
                matches.push_back(record);
                return request_.family == CarveFamily::Multi || request_.trim;
            });
            if (matches.empty()) continue;
            dropEmbeddedJpeg(sector, matches);
            if (matches.empty()) continue;
            const std::size_t offsetInChunk = std::size_t{k} * kSectorSize;
            if (request_.trim) {
                const std::optional<std::uint64_t> after = startTrimmed(sector, offsetInChunk, matches);
                if (stopped()) return position + count;
                if (after) {
                    noteJpegStarts(sector + 1, *after);
                    if (*after >= position + count) return *after;
                    k = static_cast<std::uint32_t>(*after - position) - 1;
                    continue;
                }
                if (matches.empty()) continue;
            }
            finishPendingAt(offsetInChunk);
            for (const std::uint32_t record : matches) {
                if (!openPending(record, sector, offsetInChunk)) return position + count;
                if (request_.family == CarveFamily::Photo) break;
            }
        }
        return position + count;
    }

    // An Exif thumbnail (any JPEG inside a photo's metadata segments) that
    // starts on a sector boundary is part of the photo that holds it, in
    // every mode and pass, never a file of its own: the JPEG headers of
    // `matches` are dropped when a JPEG starting in the sectors before this
    // one has a segment that covers it.
    void dropEmbeddedJpeg(std::uint64_t sector, std::vector<std::uint32_t>& matches) {
        const auto isJpeg = [&](std::uint32_t record) { return types_.row(rowOfRecord_[record]).extension == "JPG"; };
        if (std::none_of(matches.begin(), matches.end(), isJpeg)) return;
        const std::uint64_t back = std::min<std::uint64_t>(sector - request_.startSector, kJpegSegmentSectors);
        if (back == 0) return;
        const std::uint64_t from = sector - back;
        // No sector before it starts as a JPEG does: nothing to read back.
        while (!jpegStarts_.empty() && jpegStarts_.front() < from) jpegStarts_.pop_front();
        if (jpegStarts_.empty() || jpegStarts_.front() >= sector) return;
        DeviceByteSource source(window_, from);
        formats::ByteReader r(source, (back + 1) * kSectorSize);
        const std::uint64_t offset = back * kSectorSize;
        for (std::uint64_t s = 0; s < back; ++s) {
            const std::uint64_t at = (back - 1 - s) * kSectorSize;
            const auto head = r.bytes(at, 3);
            if (head.size() == 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF &&
                formats::insideJpegSegment(r, at, offset)) {
                std::erase_if(matches, isJpeg);
                return;
            }
        }
    }

    static bool startsLikeJpeg(const std::uint8_t* bytes) {
        return bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
    }

    // Sectors that start as a JPEG does (or may: sectors not looked at), the
    // last of them within a JPEG segment's reach: dropEmbeddedJpeg reads back
    // only when there is one.
    void noteJpegStart(std::uint64_t sector) {
        while (!jpegStarts_.empty() && jpegStarts_.front() + kJpegSegmentSectors < sector) jpegStarts_.pop_front();
        jpegStarts_.push_back(sector);
    }
    // The same for sectors [first, end) passed over without searching them
    // (a file written whole, another's sectors): the last ones are looked at
    // where they lie in memory.
    void noteJpegStarts(std::uint64_t first, std::uint64_t end) {
        for (std::uint64_t s = std::max(first, end > kJpegSegmentSectors ? end - kJpegSegmentSectors : 0); s < end;
             ++s) {
            const auto head = window_.view(s * kSectorSize, 3);
            if (head.size() == 3 && startsLikeJpeg(head.data())) noteJpegStart(s);
        }
    }

    // Asks each matching record's format where the file ends. A file whose
    // end is found is written whole and the sector after it is returned;
    // records whose structure fails are dropped from `matches`.
    std::optional<std::uint64_t> startTrimmed(std::uint64_t sector, std::size_t offsetInChunk,
                                              std::vector<std::uint32_t>& matches) {
        std::vector<std::uint32_t> open;
        for (const std::uint32_t record : matches) {
            const FileType1& type = list_.records[record];
            const std::string key = types_.row(rowOfRecord_[record]).extension;
            if (!formats::hasFileEndRule(key)) {
                open.push_back(record);
                continue;
            }
            const std::uint64_t rangeBytes = (request_.endSector - sector) * kSectorSize;
            std::uint64_t limit = type.maximumSizeBytes();
            if (limit == 0 || limit > rangeBytes) limit = rangeBytes;
            DeviceByteSource source(window_, sector);
            const formats::FileEnd end = formats::findFileEnd(key, source, limit);
            if (end.verdict == formats::EndVerdict::NotAFile) continue;
            if (key == "JPG" && request_.reassemble) {
                const std::optional<std::uint64_t> after =
                    assembleJpegAt(rowOfRecord_[record], sector, offsetInChunk, limit, end);
                if (stopped() || after) return after;
            }
            const bool movie = key == "MP4" || key == "MOV" || key == "M4V" || key == "3GP";
            if ((key == "ZIP" || movie) && request_.reassemble && end.verdict == formats::EndVerdict::Unknown) {
                const std::optional<std::uint64_t> after =
                    assembleInPieces(key, rowOfRecord_[record], sector, offsetInChunk, limit);
                if (stopped() || after) return after;
            }
            if (end.verdict == formats::EndVerdict::Unknown && end.pastLimit && limit == rangeBytes) {
                // A length field points past the range: the file ends where
                // its data stops being that format (cut by the range, and
                // damaged), else it is no file.
                if (end.heldUntil == 0 || overlapsClaimed(sector, sector + sectorsOf(end.heldUntil))) continue;
                finishPendingAt(offsetInChunk);
                const std::size_t row =
                    end.refinedExtension.empty() ? rowOfRecord_[record] : types_.rowOf(end.refinedExtension);
                writeWhole(row, sector, {{0, end.heldUntil}}, formats::FileCheck::Damaged, CarveEnd::RangeEnd);
                return sector + sectorsOf(end.heldUntil);
            }
            if (end.verdict == formats::EndVerdict::Unknown || end.length == 0) {
                open.push_back(record);
                continue;
            }
            // Its format ends it inside another file's sectors: not a file.
            if (overlapsClaimed(sector, sector + sectorsOf(end.length))) continue;
            finishPendingAt(offsetInChunk);
            const std::size_t row =
                end.refinedExtension.empty() ? rowOfRecord_[record] : types_.rowOf(end.refinedExtension);
            writeWhole(row, sector, end.length);
            return sector + (end.length + kSectorSize - 1) / kSectorSize;
        }
        matches = std::move(open);
        return std::nullopt;
    }

    // A JPEG whose marker walk did not end it, or ended it in sectors that
    // a file put together from pieces holds: its scan is walked, and when it
    // breaks its pieces are looked for. Returns the sector after its first
    // piece when it was written, nullopt to carve it as before.
    std::optional<std::uint64_t> assembleJpegAt(std::size_t row, std::uint64_t sector, std::size_t offsetInChunk,
                                                std::uint64_t limit, const formats::FileEnd& end) {
        const bool complete = end.verdict == formats::EndVerdict::Complete;
        if (complete && !overlapsTaken(sector, sector + sectorsOf(end.length))) return std::nullopt;
        DeviceByteSource source(window_, sector);
        SectorTests tests;
        tests.taken = [&](std::uint64_t offset) { return isTaken(sector + offset / kSectorSize); };
        tests.startsFile = [&](const std::uint8_t* bytes) {
            bool any = false;
            matcher_.match(bytes, kSectorSize, [&](std::uint32_t) {
                any = true;
                return false;
            });
            return any;
        };
        tests.wholeFileAt = [&](std::uint64_t offset) { return wholeFileAt(sector + offset / kSectorSize); };
        const JpegAssembly assembly = assembleJpeg(source, limit, reassembly_, tests);
        for (const FilePiece& p : assembly.pieces)
            if (overlapsClaimed(sector + p.offset / kSectorSize, sector + sectorsOf(p.offset + p.length)))
                return std::nullopt;
        switch (assembly.outcome) {
            case ScanOutcome::Reassembled:
                finishPendingAt(offsetInChunk);
                writeWhole(row, sector, assembly.pieces, formats::FileCheck::Intact);
                for (const FilePiece& p : assembly.pieces)
                    taken_[sector + p.offset / kSectorSize] = sector + sectorsOf(p.offset + p.length);
                return sector + sectorsOf(assembly.pieces.front().length);
            case ScanOutcome::Whole:
                if (complete) return std::nullopt;
                finishPendingAt(offsetInChunk);
                writeWhole(row, sector, assembly.pieces, formats::FileCheck::Intact);
                return sector + sectorsOf(assembly.length);
            case ScanOutcome::Broken:
                // Its marker walk ran into another file's pieces: it ends
                // there, and is damaged.
                if (!complete) return std::nullopt;
                finishPendingAt(offsetInChunk);
                writeWhole(row, sector, {{0, end.length}}, formats::FileCheck::Damaged);
                return sector + sectorsOf(end.length);
            case ScanOutcome::NotWalked:
                break;
        }
        return std::nullopt;
    }

    // A ZIP whose local headers break before its central directory, or a
    // movie whose boxes break after its media data: put back together when
    // the directory's end record (the movie box) is found after the break
    // and every entry (every video sample) checks out where it puts them,
    // else ended at the break and damaged. Returns the sector after its
    // first piece when it was written, nullopt to carve it as before.
    std::optional<std::uint64_t> assembleInPieces(const std::string& key, std::size_t row, std::uint64_t sector,
                                                  std::size_t offsetInChunk, std::uint64_t limit) {
        DeviceByteSource source(window_, sector);
        SectorTests tests;
        tests.taken = [&](std::uint64_t offset) { return isTaken(sector + offset / kSectorSize); };
        const ZipAssembly assembly = key == "ZIP" ? assembleZip(source, limit, reassembly_, tests)
                                                  : assembleMovie(source, limit, reassembly_, tests);
        for (const FilePiece& p : assembly.pieces)
            if (overlapsClaimed(sector + p.offset / kSectorSize, sector + sectorsOf(p.offset + p.length)))
                return std::nullopt;
        switch (assembly.outcome) {
            case ScanOutcome::Reassembled: {
                // The joined bytes end as one file: its type named by its
                // structure.
                PieceByteSource joined(source, limit, assembly.pieces);
                const formats::FileEnd end = formats::findFileEnd(key, joined, assembly.length);
                if (end.verdict != formats::EndVerdict::Complete || end.length != assembly.length) return std::nullopt;
                const std::size_t kept = end.refinedExtension.empty() ? row : types_.rowOf(end.refinedExtension);
                finishPendingAt(offsetInChunk);
                writeWhole(kept, sector, assembly.pieces, formats::FileCheck::Intact);
                for (const FilePiece& p : assembly.pieces)
                    taken_[sector + p.offset / kSectorSize] = sector + sectorsOf(p.offset + p.length);
                return sector + sectorsOf(assembly.pieces.front().length);
            }
            case ScanOutcome::Broken:
                if (overlapsClaimed(sector, sector + sectorsOf(assembly.length))) return std::nullopt;
                finishPendingAt(offsetInChunk);
                writeWhole(row, sector, {{0, assembly.length}}, formats::FileCheck::Damaged);
                return sector + sectorsOf(assembly.length);
            case ScanOutcome::Whole:
            case ScanOutcome::NotWalked:
                break;
        }
        return std::nullopt;
    }

    // The length of the whole file whose header stands at `sector`, as its
    // format ends it; a JPEG also has to decode to its end there. 0: none.
    std::uint64_t wholeFileAt(std::uint64_t sector) {
        const auto known = wholeFiles_.find(sector);
        if (known != wholeFiles_.end()) return known->second;
        std::uint64_t& length = wholeFiles_[sector];
        length = wholeFileLength(sector);
        return length;
    }

    std::uint64_t wholeFileLength(std::uint64_t sector) {
        DeviceByteSource source(window_, sector);
        std::vector<std::uint8_t> bytes(kSectorSize);
        const std::size_t got = source.read(0, bytes.data(), bytes.size());
        std::vector<std::uint32_t> records;
        matcher_.match(bytes.data(), got, [&](std::uint32_t record) {
            records.push_back(record);
            return true;
        });
        for (const std::uint32_t record : records) {
            const std::string key = types_.row(rowOfRecord_[record]).extension;
            if (!formats::hasFileEndRule(key)) continue;
            std::uint64_t limit = list_.records[record].maximumSizeBytes();
            const std::uint64_t rangeBytes = (request_.endSector - sector) * kSectorSize;
            if (limit == 0 || limit > rangeBytes) limit = rangeBytes;
            const formats::FileEnd end = formats::findFileEnd(key, source, limit);
            if (end.verdict != formats::EndVerdict::Complete) continue;
            if (key == "JPG") {
                const JpegAssembly walked = walkJpeg(source, limit);
                if (walked.outcome == ScanOutcome::Broken) continue;
                if (walked.outcome == ScanOutcome::Whole && walked.length != end.length) continue;
            }
            return end.length;
        }
        return 0;
    }

    static std::uint64_t sectorsOf(std::uint64_t bytes) { return (bytes + kSectorSize - 1) / kSectorSize; }

    bool isTaken(std::uint64_t sector) const {
        auto it = taken_.upper_bound(sector);
        if (it == taken_.begin()) return false;
        return sector < std::prev(it)->second;
    }

    // The end of the claimed span that holds `sector`, 0 when none does. The
    // sweep asks in rising order, so a cursor walks the spans once.
    std::uint64_t claimedEnd(std::uint64_t sector) {
        const auto& spans = request_.claimed;
        while (nextClaimed_ < spans.size() && spans[nextClaimed_].end <= sector) ++nextClaimed_;
        if (nextClaimed_ < spans.size() && spans[nextClaimed_].first <= sector) return spans[nextClaimed_].end;
        return 0;
    }

    bool overlapsClaimed(std::uint64_t first, std::uint64_t end) const {
        const auto& spans = request_.claimed;
        auto it = std::lower_bound(spans.begin(), spans.end(), first,
                                   [](const SectorSpan& span, std::uint64_t at) { return span.end <= at; });
        return it != spans.end() && it->first < end;
    }

    bool overlapsTaken(std::uint64_t first, std::uint64_t end) const {
        auto it = taken_.lower_bound(first);
        if (it != taken_.end() && it->first < end) return true;
        return it != taken_.begin() && std::prev(it)->second > first;
    }

    void writeWhole(std::size_t row, std::uint64_t sector, std::uint64_t length) {
        writeWhole(row, sector, {{0, length}}, std::nullopt);
    }

    // Writes the pieces one after the other; `check` overrides what the
    // file's reading says.
    void writeWhole(std::size_t row, std::uint64_t sector, const std::vector<FilePiece>& pieces,
                    std::optional<formats::FileCheck> verdict, CarveEnd how = CarveEnd::Format) {
        std::vector<CarvedRun> runs;
        for (const FilePiece& p : pieces) runs.push_back({sector + p.offset / kSectorSize, p.length});
        if (request_.locateOnly) {
            // The format walked it to its end; its bytes are read when saved.
            std::uint64_t length = 0;
            for (const FilePiece& p : pieces) length += p.length;
            OpenedFile file = locatedFile(types_.row(row));
            const formats::FileCheck check = verdict ? *verdict
                                             : formats::checksFileName(file.name) ? formats::FileCheck::Intact
                                                                                  : formats::FileCheck::Unchecked;
            commit(std::move(file), row, sector, length, how, check, {},
                   static_cast<std::uint32_t>(pieces.size()), std::move(runs));
            return;
        }
        OpenedFile file = output_.create(types_.row(row));
        if (!file.file) {
            result_.destinationFailed = true;
            return;
        }
        DeviceByteSource device(window_, sector);
        std::uint64_t length = 0;
        ContentHash hash;
        bool written = true;
        bool whole = true;
        std::uint64_t missed = 0;
        for (const FilePiece& p : pieces) {
            length += p.length;
            missed += window_.missingIn(sector + p.offset / kSectorSize, sector + sectorsOf(p.offset + p.length));
            std::uint64_t done = 0;
            while (done < p.length && written) {
                const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyBytes, p.length - done));
                std::span<const std::uint8_t> part = device.view(p.offset + done, want);
                if (part.empty()) {
                    // Past the device's end: zeros.
                    part = std::span<const std::uint8_t>(zeros_).first(std::min(want, zeros_.size()));
                    whole = false;
                }
                written = file.file->write(part.data(), part.size()) == 0;
                if (request_.duplicates) hash.add(part.data(), part.size());
                done += part.size();
            }
        }
        written = written && file.file->commit() == 0;
        if (!written) {
            // Only whole files stay in the destination and are reported.
            file.file->discard();
            result_.destinationFailed = true;
            return;
        }
        // The rule walked the structure to its end: the file holds together,
        // unless a sector of it could not be read (it holds zeros there).
        whole = whole && missed == 0;
        formats::FileCheck check = formats::FileCheck::Unchecked;
        if (!whole)
            check = formats::FileCheck::Damaged;
        else if (verdict)
            check = *verdict;
        else if (formats::checksFileName(file.name))
            check = formats::FileCheck::Intact;
        commit(std::move(file), row, sector, length, how, check, hash,
               static_cast<std::uint32_t>(pieces.size()), std::move(runs));
    }

    // The name a found file gets when nothing is written: its type's next
    // number, as the Video and signature screen names files.
    static OpenedFile locatedFile(TypeRow& row) {
        return {nullptr, fmt::format("{}{:05}.{}", row.extension, ++row.lastNumber, row.extension), {}};
    }

    bool openPending(std::uint32_t record, std::uint64_t sector, std::size_t offsetInChunk) {
        const std::size_t row = rowOfRecord_[record];
        OpenedFile file = request_.locateOnly ? locatedFile(types_.row(row)) : output_.create(types_.row(row));
        if (!file.file && !request_.locateOnly) {
            result_.destinationFailed = true;
            return false;
        }
        PendingFile p;
        p.file = std::move(file);
        p.typeIndex = row;
        p.maximumSize = list_.records[record].maximumSizeBytes();
        p.startSector = sector;
        pending_.push_back(std::move(p));
        pendingStart_ = offsetInChunk;
        written_ = 0;
        return true;
    }

    // A new header at `offsetInChunk`: the pending files take this chunk's
    // bytes up to it and are closed.
    void finishPendingAt(std::size_t offsetInChunk) {
        if (pending_.empty()) return;
        if (offsetInChunk > pendingStart_)
            for (PendingFile& p : pending_) append(p, chunk_ + pendingStart_, offsetInChunk - pendingStart_);
        finishPending(CarveEnd::NextHeader);
    }

    // The end of a chunk: the pending files grow by what they are owed, as
    // far as the first one's maximum size allows; a file past its maximum
    // is closed without these bytes.
    void flushChunkEnd(std::uint32_t count) {
        if (pending_.empty()) return;
        const std::size_t read = std::size_t{count} * kSectorSize;
        std::uint64_t owed = read > pendingStart_ ? read - pendingStart_ : 0;
        const std::uint64_t maximum = pending_.front().maximumSize;
        if (maximum != 0) owed = std::min(owed, maximum);
        written_ += owed;
        std::vector<PendingFile> still;
        for (PendingFile& p : pending_) {
            if (p.maximumSize != 0 && written_ > p.maximumSize) {
                close(p, CarveEnd::MaximumSize);
                continue;
            }
            append(p, chunk_ + pendingStart_, static_cast<std::size_t>(owed));
            still.push_back(std::move(p));
        }
        pending_ = std::move(still);
        pendingStart_ = 0;
    }

    void append(PendingFile& p, const std::uint8_t* data, std::size_t size) {
        if (request_.locateOnly) {
            p.size += size;
            return;
        }
        if (!p.file.file) return;
        if (p.file.file->write(data, size) != 0) {
            p.failed = true;
            result_.destinationFailed = true;
            return;
        }
        if (request_.duplicates) p.hash.add(data, size);
        p.size += size;
    }

    void finishPending(CarveEnd end) {
        for (PendingFile& p : pending_) close(p, end);
        pending_.clear();
        pendingStart_ = 0;
    }

    void close(PendingFile& p, CarveEnd end) {
        if (request_.locateOnly) {
            if (p.size == 0) return;
            const formats::FileCheck check = checkCut(p);
            commit(std::move(p.file), p.typeIndex, p.startSector, p.size, end, check, p.hash, 1,
                   {{p.startSector, p.size}});
            return;
        }
        if (!p.file.file) return;
        if (!p.failed && p.file.file->commit() != 0) {
            p.failed = true;
            result_.destinationFailed = true;
        }
        if (p.failed) {
            // Only whole files stay in the destination and are reported.
            p.file.file->discard();
            p.file.file.reset();
            return;
        }
        const formats::FileCheck check = checkCut(p);
        commit(std::move(p.file), p.typeIndex, p.startSector, p.size, end, check, p.hash, 1,
               {{p.startSector, p.size}});
    }

    // A file cut where its format did not end it, checked over the bytes it
    // was given, as a listed file is.
    formats::FileCheck checkCut(const PendingFile& p) {
        if (p.holed) return formats::FileCheck::Damaged;
        if (!formats::checksFileName(p.file.name)) return formats::FileCheck::Unchecked;
        DeviceByteSource source(window_, p.startSector);
        return formats::checkFileBytes(p.file.name, source, p.size);
    }

    // A file closed whole in the destination: removed again when its bytes
    // equal a file kept earlier, else moved under its date when files are
    // named so; then reported. `pieces`: the runs it was put together from.
    void commit(OpenedFile file, std::size_t row, std::uint64_t sector, std::uint64_t size, CarveEnd end,
                formats::FileCheck check, const ContentHash& hash, std::uint32_t pieces,
                std::vector<CarvedRun> runs) {
        CarvedFile f;
        f.name = file.name;
        f.path = file.path;
        f.typeIndex = row;
        f.extension = types_.row(row).extension;
        f.startSector = sector;
        f.size = size;
        f.end = end;
        f.check = check;
        f.pieces = pieces;
        f.runs = std::move(runs);
        if (request_.duplicates && !request_.locateOnly) {
            if (const auto equal = request_.duplicates->equalTo(file.path, size, hash.value())) {
                file.file->discard();
                counters_.folded++;
                f.path.clear();
                f.duplicateOf = equal->string();
                if (hooks_.carved) hooks_.carved(f);
                return;
            }
        }
        if (request_.nameByDate && !request_.locateOnly) {
            DeviceByteSource source(window_, sector);
            const formats::MediaInfo info = formats::readMediaInfo(source, size);
            if (info.taken && output_.placeDated(file, *info.taken, info.model, f.extension)) {
                f.name = file.name;
                f.path = file.path;
                f.taken = info.taken;
                f.model = info.model;
            }
        }
        if (request_.duplicates && !request_.locateOnly) request_.duplicates->add(file.path, size, hash.value());
        (request_.pass == CarvePassKind::General ? counters_.general : counters_.thorough)++;
        progress_.fileCount++;
        ++types_.row(row).found;
        if (hooks_.carved) hooks_.carved(f);
    }

    storage::SectorReader& reader_;
    const CarveRequest& request_;
    const DefinitionList& list_;
    HeaderMatcher matcher_;
    TypeList& types_;
    CarveCounters& counters_;
    ScanProgress& progress_;
    const CarveHooks& hooks_;
    CarveOutput output_;
    fs::VolumeReader device_;
    CarveWindow window_;  // the bytes around the run for the rules, the writer and the checks
    const std::uint8_t* chunk_ = nullptr;  // the run of sectors being searched
    std::vector<std::uint8_t> zeros_;      // what a missing sector gives the pending files
    std::vector<std::size_t> rowOfRecord_;
    std::vector<std::uint32_t> matches_;
    std::size_t nextClaimed_ = 0;  // the first claimed span not yet passed
    std::uint64_t expected_ = 0;  // the sector after those searched so far
    std::deque<std::uint64_t> jpegStarts_;  // noteJpegStart, rising
    std::vector<PendingFile> pending_;
    std::size_t pendingStart_ = 0;  // where the pending files' data goes on in the chunk
    std::uint64_t written_ = 0;     // what the pending files received, as the first one counts it
    CarvePassResult result_;
    ReassemblyOptions reassembly_;
    // Sectors of the files put together from pieces: [first, end) by first.
    std::map<std::uint64_t, std::uint64_t> taken_;
    // wholeFileAt's answers by sector: each file ahead is walked once.
    std::unordered_map<std::uint64_t, std::uint64_t> wholeFiles_;
};

}  // namespace

CarvePassResult carvePass(storage::SectorReader& reader, const CarveRequest& request, const DefinitionList& list,
                          TypeList& types, CarveCounters& counters, ScanProgress& progress, const CarveHooks& hooks) {
    Pass pass(reader, request, list, types, counters, progress, hooks);
    return pass.run();
}

}  // namespace salvage::search::signature
