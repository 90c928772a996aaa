#pragma once
// The exit statuses of salvage-cli.

namespace salvage::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;   // the operation could not be done
inline constexpr int kExitUsage = 2;    // the command line is wrong
inline constexpr int kExitPartial = 3;  // done in part: some file short, damaged or not written
inline constexpr int kExitStopped = 4;  // stopped by Ctrl+C; what was done is kept

// The exit statuses, for --help and so for the manual page.
inline constexpr const char* kExitStatusHelp =
    "Exit status: 0 done; 1 the operation could not be done (one line on standard error says why); 2 usage error; "
    "3 partial result: some file came out short, damaged or not at all (what was done is kept; the output lists "
    "them; image: some sectors stayed unreadable); 4 stopped by Ctrl+C (image: the map keeps what was done, run the same "
    "command again to go on).";

}  // namespace salvage::cli
