#pragma once
// One imaging job from the command line or a screen: the source opened for
// unbuffered reading, the checks made before anything is written, the map
// loaded (to go on with) or made, the image opened or made, and the engine
// run over them. Every refusal is one line for the user.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "imaging/rescue_engine.h"
#include "imaging/rescue_map.h"
#include "imaging/rescue_progress.h"

namespace salvage::imaging {

struct ImageRequest {
    std::string sourcePath;                // the device or file to read ("/dev/sdb", an image)
    std::uint64_t firstByte = 0;           // the selection on it
    std::optional<std::uint64_t> endByte;  // one past it; none: to the end of the source
    std::string imagePath;
    std::string mapPath;      // empty: imagePath + ".map"
    std::string commandLine;  // for the map's header
    RescueOptions options;
};

// The default map beside an image.
std::string defaultMapPath(const std::string& imagePath);

// Why an image of `needed` more bytes cannot go where `free` bytes are left;
// empty when it fits. The need is the part of the source not yet in the
// image, as if none of it were zeros (zeros are written as holes and take
// no room, so the image often needs less).
std::string roomRefusal(const std::string& imagePath, std::uint64_t needed, std::uint64_t free);

class ImageSession {
public:
    // Opens and checks; nullptr and `error` (one line) when the job cannot start.
    static std::unique_ptr<ImageSession> prepare(const ImageRequest& request, std::string& error);
    ~ImageSession();

    // Runs the passes to their end, a stop, or a failure; blocks.
    RescueResult run(RescueProgress& progress);

    const RescueMap& map() const { return map_; }
    const std::string& mapPath() const { return mapPath_; }
    bool resumed() const { return resumed_; }
    // The source is read unbuffered (O_DIRECT); false where the device refused it.
    bool directRead() const;
    std::uint32_t sectorSize() const;
    // One line for a failed outcome ("cannot write the image x.img: No space left on device").
    std::string failureText(const RescueResult& result) const;

private:
    struct Parts;
    explicit ImageSession(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
    RescueMap map_;
    std::string mapPath_;
    bool resumed_ = false;
};

}  // namespace salvage::imaging
