#pragma once
// Images a failing source into a file, good areas first. The passes, each
// over what the ones before it left:
//   copy     large blocks in order; past a block that fails the next read
//            starts further on, the jump doubling while failures go on, so
//            that the readable areas are copied before the bad ones are
//            worked at; a second copy pass reads what was jumped over;
//   trim     each failed block is read sector by sector from both of its
//            edges until a sector fails;
//   scrape   what lies between those edges, sector by sector;
//   retry    the bad sectors again, `retries` times (from the end with `reverse`).
// The map is the one record of what was done: it is saved (after the image
// is synced) every few seconds and when the run ends or is stopped, and a
// run given a saved map goes on where that one stopped.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "imaging/rescue_io.h"
#include "imaging/rescue_map.h"
#include "imaging/rescue_progress.h"

namespace salvage::imaging {

class ImageWriteQueue;

struct RescueOptions {
    std::uint32_t blockSize = 1u << 20;  // bytes per read of the copy passes (a multiple of the sector)
    int retries = 0;
    bool reverse = false;
    bool scrape = true;
    std::chrono::milliseconds saveInterval{5000};
    std::uint64_t firstSkip = 64 * 1024;    // bytes jumped after the first failed block of a run of failures
    std::uint64_t maxSkip = 0;              // 0: a hundredth of the source, at least one block
    std::uint64_t failedPiece = 64 * 1024;  // bytes a failed read marks for trimming from where it failed
    // Stops the run as a stop request would, once it has read this many bytes
    // (0: never). A run cut at a known point, for tests of resuming.
    std::uint64_t stopAfter = 0;
};

enum class RescueOutcome {
    Complete,          // every sector was read
    Partial,           // the passes ended with sectors unread (bad, or left unscraped)
    Stopped,           // a stop was requested; the map says where to go on
    SourceUnreadable,  // nothing could be read: the first sector and every probe failed
    SourceLost,        // the device went away during the run
    WriteFailed,       // the image could not be written or synced
    MapFailed,         // the map could not be saved
};

struct RescueResult {
    RescueOutcome outcome = RescueOutcome::Complete;
    int error = 0;  // the errno behind a failure outcome
};

class RescueEngine {
public:
    // Saves the map; 0 or an errno.
    using SaveMap = std::function<int(const RescueMap&)>;

    RescueEngine(RescueSource& source, ImageSink& image, RescueMap& map, RescueOptions options,
                 RescueProgress& progress, SaveMap saveMap);
    ~RescueEngine();
    RescueEngine(const RescueEngine&) = delete;
    RescueEngine& operator=(const RescueEngine&) = delete;

    RescueResult run();

private:
    struct Copied {
        std::uint64_t good = 0;  // bytes from the position on that were read and written
        bool failed = false;     // the read stopped at a sector that failed
    };

    Copied readAndCopy(std::uint64_t pos, std::uint64_t length);
    bool copyPasses();
    bool trimPass();
    bool scrapePass();
    bool retryPasses();
    bool probeSource();
    // Syncs the image and saves the map when the interval has passed (or now with `force`).
    void checkpoint(bool force);
    void publish(bool force);
    bool stopping() const {
        return progress_.stopping() ||
               (options_.stopAfter != 0 && progress_.bytesReadThisRun.load() >= options_.stopAfter);
    }

    RescueSource& source_;
    ImageSink& image_;
    RescueMap& map_;
    RescueOptions options_;
    RescueProgress& progress_;
    SaveMap saveMap_;
    std::uint32_t sector_;
    // Reads go into the two buffers in turn: the one not being read into
    // may be in the write queue.
    std::uint8_t* buffers_[2] = {nullptr, nullptr};
    int current_ = 0;
    std::unique_ptr<ImageWriteQueue> writes_;
    // The block last handed to the queue and what the map said of it before:
    // when its write fails, the map gets that back.
    MapBlock inFlight_;
    std::chrono::steady_clock::time_point lastSave_;
    std::chrono::steady_clock::time_point lastPublish_;
};

}  // namespace salvage::imaging
