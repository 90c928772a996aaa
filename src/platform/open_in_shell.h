#pragma once
// Hands a file or folder to the desktop's opener (xdg-open), as the shell's
// "open" does. The opener is started detached: a viewer it launches may run
// for as long as the user looks at the file, and the program must not wait
// for it.

#include <chrono>
#include <string>

namespace salvage::platform {

enum class ShellOpenOutcome {
    Opened,     // handed over; the opener is running or has answered yes
    Missing,    // the path does not exist
    NoOpener,   // the opener program is not installed
    NoProgram,  // the opener answered at once that it cannot open the path
};

struct ShellOpenResult {
    bool opened = false;
    std::string message;  // "Does not exist." when the path is missing
    ShellOpenOutcome outcome = ShellOpenOutcome::Opened;
};

// How long the opener is watched for an early refusal. xdg-open answers "no
// program for this type" within a few milliseconds; a viewer it starts runs
// on, and is then left to itself.
inline constexpr std::chrono::milliseconds kOpenerAnswerWait{400};

// Starts `opener path` (default "xdg-open") without waiting for the viewer.
// The opener is watched for at most `answerWait`: an exit with a failure
// status in that time means no program takes the path; still running, or an
// exit with status 0, counts as opened. A child still running is reaped in
// the background so that it never lingers as a zombie.
ShellOpenResult openInShell(const std::string& path, const std::string& opener = "xdg-open",
                            std::chrono::milliseconds answerWait = kOpenerAnswerWait);

// Whether `program` names an executable file, directly (with a "/") or
// through the folders of PATH.
bool programAvailable(const std::string& program);

// The folder that holds `path` ("." for a bare name, "/" for a file in the root).
std::string containingFolder(const std::string& path);

}  // namespace salvage::platform
