/*
 * Turns the counters and lists of a SaveSession into the closing message. saveCompleted decides
 * between the short success text and a longer one made of the cause, the number of whole files,
 * the cut files by name and advice on what to do next. Both forms end with the same two notes,
 * which are empty when their counters are zero. The counters are read one by one, not as a
 * snapshot, so the message is consistent only once the saving worker has stopped changing them.
 */
#include "save/save_outcome.h"

#include <fmt/format.h>

#include "save/save_messages.h"

namespace salvage::save {

namespace {

std::string filesText(std::uint64_t count) { return fmt::format("{} {}", count, count == 1 ? "file" : "files"); }

std::string fileNameOf(const std::string& path) {
    // Only the part after the last slash is kept: "/out/a.txt" gives "a.txt", and a path without a
    // slash comes back whole.
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// At most this many cut files are named; a full destination cuts one.
constexpr std::size_t kCutFilesNamed = 3;

// Files whose data ran on past the end of their volume: only the part inside
// it was written.
std::string cutAtVolumeEndNote(const SaveSession& session) {
    // Read once into a local, so that the zero test, the number and the grammar agree on one value
    // of the atomic.
    const std::uint64_t cut = session.filesCutAtVolumeEnd;
    if (cut == 0) return {};
    const bool one = cut == 1;
    return fmt::format(
        "\n\n{} {} past the end of the volume, as a damaged entry can say: only the part inside the volume was "
        "saved, so {} not whole.",
        filesText(cut), one ? "runs" : "run", one ? "it is" : "they are");
}

}  // namespace

bool saveCompleted(const SaveSession& session) {
    // Overwritten files and files cut at the volume's end do not make a save incomplete; they only
    // add their notes to the success text.
    return !session.destinationFull && !session.abandoned && session.filesFailed == 0;
}

// Deleted files saved from clusters newer data took: what they hold is
// partly another file's.
std::string overwrittenNote(const SaveSession& session) {
    const std::uint64_t overwritten = session.filesOverwritten;
    if (overwritten == 0) return {};
    const bool one = overwritten == 1;
    return fmt::format("\n\n{} deleted {} partly overwritten by newer data: what was saved of {} is not all {}.",
                       overwritten, one ? "file was" : "files were", one ? "it" : "them",
                       one ? "its own" : "their own");
}

std::string completionText(const SaveSession& session) {
    if (saveCompleted(session)) return std::string(msg::Saved) + overwrittenNote(session) + cutAtVolumeEndNote(session);
    const std::uint64_t total = session.filesTotal;
    const std::uint64_t whole = session.filesWritten;
    std::string text;
    // An unexpected error takes precedence over a full destination when both are set. The advice
    // further down tests in the same order, so that cause and advice match.
    if (session.abandoned) {
        // abandon() adds its error before it raises the flag, so the last entry is normally the
        // cause. It also means that errors is empty only if the flag was set some other way.
        const auto errors = session.errors();
        text = "The save did not complete: " +
               (errors.empty() ? std::string("it stopped on an unexpected error") : errors.back().detail) + ".";
    } else if (session.destinationFull) {
        text = "The save did not complete: the destination drive is full or can no longer be written.";
    } else {
        text = fmt::format("The save did not complete: {} could not be written whole.", filesText(session.filesFailed));
    }
    text += fmt::format("\n\n{} of {} were written whole.", whole, filesText(total));
    const auto cut = session.cutFiles();
    // With five cut files, three are named and the line after the loop reports the other "2
    // files".
    for (std::size_t i = 0; i < cut.size() && i < kCutFilesNamed; ++i) {
        const std::string name = fileNameOf(cut[i].originalPath);
        text += cut[i].keptPath.empty() ? fmt::format("\n\"{}\" was cut short and has been removed.", name)
                                        : fmt::format("\n\"{}\" was cut short; what was written is kept as \"{}\".",
                                                      name, fileNameOf(cut[i].keptPath));
    }
    if (cut.size() > kCutFilesNamed)
        text += fmt::format("\n{} more were cut short.", filesText(cut.size() - kCutFilesNamed));
    if (session.abandoned) {
        text += "\n\nThe files written whole are in the destination; save again to bring back the rest.";
    } else if (session.destinationFull) {
        text += "\n\nFree some space on the destination drive, or choose another drive, and save again.";
    } else {
        text +=
            "\n\nA file whose data could not be read from the source keeps what was read; check the source drive and "
            "save again.";
    }
    return text + overwrittenNote(session) + cutAtVolumeEndNote(session);
}

}  // namespace salvage::save
