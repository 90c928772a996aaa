#pragma once
// The decisions of the Create Disk Image screen, without a window: which
// commands it offers in each state, what it refuses before a start, and the
// line it ends a run with.

#include <string>

#include "imaging/rescue_engine.h"
#include "imaging/rescue_map.h"

namespace salvage::app {

enum class ImagingScreenState {
    Choosing,  // the device and the image file are being picked
    Running,
    Stopping,  // Stop was pressed; the engine ends its current read
    Stopped,   // the map says where Resume goes on
    Finished,  // every pass ran (all read, or some sectors bad)
    Failed,    // the run could not start or go on; the choice can be changed
};

struct ImagingCommands {
    bool choose = false;  // the device and file fields
    bool start = false;
    bool stop = false;
    bool resume = false;
    bool attach = false;  // "Attach this image"
    bool close = false;
};

ImagingCommands imagingCommands(ImagingScreenState state);

// The screen's state after a run ended with `outcome`.
ImagingScreenState stateAfter(imaging::RescueOutcome outcome);

// Why Start cannot begin with these fields; empty when it can (the session
// makes the checks that need the device and the file system).
std::string imagingStartRefusal(const std::string& devicePath, const std::string& imagePath);

// The line under the map when a run ended: what was rescued, what is bad,
// where the map is; `failure` is the session's text for a failed outcome.
std::string imagingOutcomeText(imaging::RescueOutcome outcome, const imaging::RescueMap& map,
                               const std::string& mapPath, const std::string& failure);

}  // namespace salvage::app
