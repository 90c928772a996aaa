#include "imaging/rescue_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>

#include "imaging/image_write_queue.h"
#include "platform/errno_values.h"

namespace salvage::imaging {

namespace {

// Unbuffered reads need buffers aligned to the device's sector, 4096 at most.
constexpr std::size_t kBufferAlignment = 4096;

// A failure that ends the run: the map is saved as it stands and the outcome
// goes back to the caller.
struct Abort {
    RescueOutcome outcome;
    int error;
};

// Errors that mean the device is gone, not that a sector is bad: going on
// would mark the whole rest of the disk bad.
bool deviceGone(int error) { return error == ENODEV || error == ENXIO || error == ENOMEDIUM || error == EBADF; }

std::int64_t ticksNow() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

}  // namespace

RescueEngine::RescueEngine(RescueSource& source, ImageSink& image, RescueMap& map, RescueOptions options,
                           RescueProgress& progress, SaveMap saveMap)
    : source_(source),
      image_(image),
      map_(map),
      options_(options),
      progress_(progress),
      saveMap_(std::move(saveMap)),
      sector_(std::max<std::uint32_t>(source.sectorSize(), 1)) {
    options_.blockSize = std::max(options_.blockSize - options_.blockSize % sector_, sector_);
    if (options_.maxSkip == 0) options_.maxSkip = std::max<std::uint64_t>(options_.blockSize, source.size() / 100);
    const std::size_t bytes = (options_.blockSize + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
    // Aligned operator new, which every C++ library has (aligned_alloc not
    // every C one); it throws bad_alloc itself.
    for (std::uint8_t*& buffer : buffers_) {
        try {
            buffer = static_cast<std::uint8_t*>(::operator new(bytes, std::align_val_t{kBufferAlignment}));
        } catch (...) {
            if (buffers_[0] && &buffer != &buffers_[0]) ::operator delete(buffers_[0], std::align_val_t{kBufferAlignment});
            throw;
        }
    }
    writes_ = std::make_unique<ImageWriteQueue>(image_);
}

RescueEngine::~RescueEngine() {
    writes_.reset();  // waits for the block in flight, which lies in a buffer
    for (std::uint8_t* buffer : buffers_)
        if (buffer) ::operator delete(buffer, std::align_val_t{kBufferAlignment});
}

RescueEngine::Copied RescueEngine::readAndCopy(std::uint64_t pos, std::uint64_t length) {
    std::uint8_t* const buffer = buffers_[current_];
    const SourceRead r = source_.read(pos, buffer, static_cast<std::size_t>(length));
    if (r.failed() && deviceGone(r.error)) throw Abort{RescueOutcome::SourceLost, r.error};
    Copied out;
    out.good = std::min<std::uint64_t>(r.bytes, length);
    // A read that ends early without an error is a device that shrank: what
    // it did not give is not rescued.
    out.failed = r.failed() || out.good < length;
    if (out.failed) out.good -= out.good % sector_;
    if (out.good > 0) {
        // Marked rescued now; the map is saved only after the queue is
        // drained and the image synced, so it never says more than is on disk.
        if (const int e = writes_->submit(pos, buffer, static_cast<std::size_t>(out.good)))
            throw Abort{RescueOutcome::WriteFailed, e};
        current_ ^= 1;
        inFlight_ = MapBlock{pos, out.good, map_.statusAt(pos)};
        map_.mark(pos, out.good, BlockStatus::Finished);
        progress_.bytesReadThisRun += out.good;
        progress_.lastGoodRead = ticksNow();
    }
    progress_.position = pos + out.good;
    return out;
}

bool RescueEngine::probeSource() {
    // A source that fails its first sector and a few spread over it is not
    // worth a pass: it is dead, disconnected, or the wrong device.
    const std::uint64_t sectors = source_.size() / sector_;
    if (sectors == 0) return true;
    if (!source_.read(0, buffers_[current_], sector_).failed()) return true;
    constexpr int kProbes = 8;
    int lastError = EIO;
    for (int i = 1; i <= kProbes; ++i) {
        const std::uint64_t s = sectors * static_cast<std::uint64_t>(i) / (kProbes + 1);
        const SourceRead r = source_.read(s * sector_, buffers_[current_], sector_);
        if (!r.failed()) return true;
        lastError = r.error;
    }
    throw Abort{RescueOutcome::SourceUnreadable, lastError};
}

bool RescueEngine::copyPasses() {
    const int firstPass = map_.phase == RescuePhase::Copying ? std::clamp(map_.currentPass, 1, 2) : 1;
    for (int pass = firstPass; pass <= 2; ++pass) {
        if (!map_.nextBlock(BlockStatus::NonTried, 0)) break;
        const bool resuming = map_.phase == RescuePhase::Copying && map_.currentPass == pass;
        std::uint64_t pos = resuming ? std::min(map_.currentPos, map_.size()) : 0;
        map_.phase = RescuePhase::Copying;
        map_.currentPass = pass;
        std::uint64_t skip = 0;
        while (const auto block = map_.nextBlock(BlockStatus::NonTried, pos)) {
            if (stopping()) return false;
            const std::uint64_t length =
                std::min<std::uint64_t>(block->size, options_.blockSize - block->pos % options_.blockSize);
            const Copied got = readAndCopy(block->pos, length);
            pos = block->pos + length;

            if (got.failed) {
                // Only a piece after the failure is called failed: the rest of
                // the block is tried again later, so that trimming does not
                // read a large good area back sector by sector.
                const std::uint64_t failedAt = block->pos + got.good;
                const std::uint64_t piece = std::min(length - got.good, options_.failedPiece);
                map_.mark(failedAt, piece, BlockStatus::NonTrimmed);
                pos = failedAt + piece;
                // The first pass jumps ahead of a failure, further while they go on.
                if (pass == 1) {
                    skip = skip == 0 ? options_.firstSkip : std::min(skip * 2, options_.maxSkip);
                    pos = std::min(map_.size(), pos + skip - skip % sector_);
                }
            } else {
                skip = 0;
            }
            map_.currentPos = pos;
            checkpoint(false);
        }
        map_.currentPos = 0;
    }
    return true;
}

bool RescueEngine::trimPass() {
    if (!map_.nextBlock(BlockStatus::NonTrimmed, 0)) return true;
    map_.phase = RescuePhase::Trimming;
    map_.currentPass = 1;
    while (const auto block = map_.nextBlock(BlockStatus::NonTrimmed, 0)) {
        if (stopping()) return false;
        map_.currentPos = block->pos;
        // From the leading edge on until a sector fails.
        std::uint64_t front = block->pos;
        const std::uint64_t end = block->end();
        while (front < end) {
            const Copied got = readAndCopy(front, sector_);
            if (got.failed) {
                map_.mark(front, sector_, BlockStatus::Bad);
                front += sector_;
                break;
            }
            front += sector_;
        }
        // From the trailing edge back until a sector fails.
        std::uint64_t back = end;
        while (back > front) {
            const Copied got = readAndCopy(back - sector_, sector_);
            back -= sector_;
            if (got.failed) {
                map_.mark(back, sector_, BlockStatus::Bad);
                break;
            }
        }
        if (back > front) map_.mark(front, back - front, BlockStatus::NonScraped);
        checkpoint(false);
    }
    return true;
}

bool RescueEngine::scrapePass() {
    if (!options_.scrape || !map_.nextBlock(BlockStatus::NonScraped, 0)) return true;
    map_.phase = RescuePhase::Scraping;
    map_.currentPass = 1;
    std::uint64_t pos = 0;
    while (const auto block = map_.nextBlock(BlockStatus::NonScraped, pos)) {
        for (std::uint64_t s = block->pos; s < block->end(); s += sector_) {
            if (stopping()) return false;
            map_.currentPos = s;
            if (readAndCopy(s, sector_).failed) map_.mark(s, sector_, BlockStatus::Bad);
            checkpoint(false);
        }
        pos = block->end();
    }
    return true;
}

bool RescueEngine::retryPasses() {
    const int firstPass = map_.phase == RescuePhase::Retrying ? std::max(map_.currentPass, 1) : 1;
    for (int pass = firstPass; pass <= options_.retries; ++pass) {
        if (!map_.nextBlock(BlockStatus::Bad, 0)) break;
        map_.phase = RescuePhase::Retrying;
        map_.currentPass = pass;
        if (!options_.reverse) {
            std::uint64_t pos = 0;
            while (const auto block = map_.nextBlock(BlockStatus::Bad, pos)) {
                for (std::uint64_t s = block->pos; s < block->end(); s += sector_) {
                    if (stopping()) return false;
                    map_.currentPos = s;
                    readAndCopy(s, sector_);
                    checkpoint(false);
                }
                pos = block->end();
            }
        } else {
            std::uint64_t before = map_.size();
            while (const auto block = map_.previousBlock(BlockStatus::Bad, before)) {
                for (std::uint64_t s = block->end(); s > block->pos; s -= sector_) {
                    if (stopping()) return false;
                    map_.currentPos = s - sector_;
                    readAndCopy(s - sector_, sector_);
                    checkpoint(false);
                }
                before = block->pos;
            }
        }
    }
    return true;
}

void RescueEngine::publish(bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastPublish_ < std::chrono::milliseconds(200)) return;
    lastPublish_ = now;
    progress_.publish(map_);
}

void RescueEngine::checkpoint(bool force) {
    publish(force);
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastSave_ < options_.saveInterval) return;
    lastSave_ = now;
    // The image first: the map must never call rescued what is not on disk yet.
    if (const int e = writes_->drain()) throw Abort{RescueOutcome::WriteFailed, e};
    if (const int e = image_.sync()) throw Abort{RescueOutcome::WriteFailed, e};
    if (saveMap_)
        if (const int e = saveMap_(map_)) throw Abort{RescueOutcome::MapFailed, e};
}

RescueResult RescueEngine::run() {
    lastSave_ = lastPublish_ = std::chrono::steady_clock::now();
    RescueResult result;
    try {
        if (const int e = image_.setSize(map_.size())) throw Abort{RescueOutcome::WriteFailed, e};
        publish(true);
        if (map_.bytesWith(BlockStatus::Finished) == 0 && map_.bytesWith(BlockStatus::NonTried) == map_.size())
            probeSource();
        const bool done = copyPasses() && trimPass() && scrapePass() && retryPasses();
        if (done) {
            map_.phase = RescuePhase::Finished;
            map_.currentPos = 0;
            map_.currentPass = 1;
            result.outcome =
                map_.bytesWith(BlockStatus::Finished) == map_.size() ? RescueOutcome::Complete : RescueOutcome::Partial;
        } else {
            result.outcome = RescueOutcome::Stopped;
        }
        checkpoint(true);
    } catch (const Abort& abort) {
        result = RescueResult{abort.outcome, abort.error};
        // What was copied so far is kept: the map is saved once more when
        // the failure was not the map's own (a failed image sync leaves the
        // last saved map, which is still true).
        // A source refused at the start leaves no map behind.
        const bool keep = abort.outcome == RescueOutcome::SourceLost;
        const int pending = writes_->drain();
        // Nothing is written after a failed write: the block that failed is
        // the last one handed over.
        if (pending != 0) map_.mark(inFlight_.pos, inFlight_.size, inFlight_.status);
        if (keep && saveMap_ && pending == 0 && image_.sync() == 0) saveMap_(map_);
        publish(true);
    }
    return result;
}

}  // namespace salvage::imaging
