/*
 * Turns the state of an imaging run into what the screen offers and says. A run's outcome is used
 * twice: stateAfter picks the next state, from which imagingCommands derives the buttons, and
 * imagingOutcomeText words the closing line from the map. The functions keep no state, so the
 * caller holds the current one.
 */
#include "app/imaging_screen.h"

#include <fmt/format.h>

#include "app/imaging_status.h"
#include "imaging/rescue_progress.h"

namespace salvage::app {

using imaging::BlockStatus;
using imaging::RescueOutcome;

// Each command starts out false, so a state names only what it allows, and a state without a case
// would offer nothing.
ImagingCommands imagingCommands(ImagingScreenState state) {
    ImagingCommands c;
    switch (state) {
        case ImagingScreenState::Choosing:
        case ImagingScreenState::Failed:
            c.choose = c.start = c.close = true;
            break;
        case ImagingScreenState::Running:
            c.stop = true;
            break;
        // While the engine ends its read no command is offered, not even Close; the buttons come
        // back with the next state.
        case ImagingScreenState::Stopping:
            break;
        case ImagingScreenState::Stopped:
            // What is copied so far can be searched already; Resume reads the rest.
            c.resume = c.attach = c.close = true;
            break;
        case ImagingScreenState::Finished:
            c.attach = c.close = true;
            break;
    }
    return c;
}

// A partial rescue counts as finished, since its passes have run. Outcomes not named here become
// Failed, matching the default of imagingOutcomeText, which shows the failure text.
ImagingScreenState stateAfter(RescueOutcome outcome) {
    switch (outcome) {
        case RescueOutcome::Complete:
        case RescueOutcome::Partial:
            return ImagingScreenState::Finished;
        case RescueOutcome::Stopped:
            return ImagingScreenState::Stopped;
        default:
            return ImagingScreenState::Failed;
    }
}

// The device is asked for first, so with both fields empty only that message appears.
std::string imagingStartRefusal(const std::string& devicePath, const std::string& imagePath) {
    if (devicePath.empty()) return "Choose the device to image.";
    if (imagePath.empty()) return "Choose the image file to write.";
    return {};
}

std::string imagingOutcomeText(RescueOutcome outcome, const imaging::RescueMap& map, const std::string& mapPath,
                               const std::string& failure) {
    // Whatever is neither finished nor untried counts as bad, including areas that failed but
    // await trimming or scraping: of 100 MiB with 90 finished and 4 untried, 6 MiB are bad.
    const std::uint64_t bad = map.size() - map.bytesWith(BlockStatus::Finished) - map.bytesWith(BlockStatus::NonTried);
    switch (outcome) {
        case RescueOutcome::Complete:
            return fmt::format("Every sector was read: the image holds all {} of the device.", binarySize(map.size()));
        case RescueOutcome::Partial: {
            const std::uint64_t areas = imaging::RescueProgress::failedAreas(map);
            return fmt::format(
                "The image is made: {} rescued; {} in {} area{} could not be read and are zeros in the image, listed "
                "in the map {}.",
                binarySize(map.bytesWith(BlockStatus::Finished)), binarySize(bad), areas, areas == 1 ? "" : "s",
                mapPath);
        }
        case RescueOutcome::Stopped:
            return fmt::format("Stopped with {} of {} rescued: Resume goes on where it stopped (map {}).",
                               binarySize(map.bytesWith(BlockStatus::Finished)), binarySize(map.size()), mapPath);
        default:
            return failure;
    }
}

}  // namespace salvage::app
