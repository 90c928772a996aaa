#pragma once
// The progress of a long operation on stderr: a bar redrawn in place when
// stderr is a terminal, otherwise a plain line at most once per second;
// nothing with --quiet.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace salvage::cli {

class ProgressLine {
public:
    // `label` starts each line ("basic").
    ProgressLine(std::string label, bool quiet);
    ~ProgressLine();

    // done/total in the unit named (e.g. "sectors"), and a tail such as
    // "12 folders, 345 files". Throttled; call as often as you like.
    void update(std::uint64_t done, std::uint64_t total, const std::string& unit, const std::string& tail);
    // Ends the bar's line on a terminal.
    void finish();

private:
    std::string label_;
    bool quiet_;
    bool terminal_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
    std::chrono::steady_clock::time_point start_;
};

// The tail of a progress line with the time left once it can be estimated
// from the time so far: "12 folders, 345 files, about 4 min left".
std::string progressTail(const std::string& tail, std::uint64_t done, std::uint64_t total,
                         std::chrono::milliseconds elapsed);

// Runs `work` on a worker thread and calls `poll` on this one every
// `interval` and once more after the work has ended. The wait ends as soon as
// the work does, never a whole interval later. With an `interrupt`, Ctrl+C
// during the work calls it once (a cooperative stop) instead of ending the
// program; without one, Ctrl+C keeps its usual effect. An exception from
// `work` is thrown again here.
void runWithProgress(const std::function<void()>& work, const std::function<void()>& poll,
                     const std::function<void()>& interrupt,
                     std::chrono::milliseconds interval = std::chrono::milliseconds(200));

}  // namespace salvage::cli
