#pragma once
// The texts of the "Saving Data" window, worked out from the save session's
// counters and paths.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace salvage::app {

// "done / total"; a counter never shows a done value above its total: then
// both numbers show the done value.
std::string counterText(std::uint64_t done, std::uint64_t total);

// "( Total selected recovered data to be saved : F Files, D Folders )", each
// noun singular for a count of 1.
std::string totalsText(std::uint64_t files, std::uint64_t folders);

// The current file's bytes: "written / size" as size texts.
std::string bytesText(std::uint64_t written, std::uint64_t size);

// The path line: a path longer than 70 characters gets a blank before every
// "/" so that the label can wrap there.
std::string pathLineText(std::string_view path);

// "Open Containing Folder": the shown path cut before its last "/" ("/" when
// it has none). Takes the path itself, not the path line: taking the wrapping
// blanks out again would also eat a blank that ends a recovered name.
std::string containingFolderOf(std::string_view path);

// The warning before a save whose files need more than the destination has
// free; none when they fit or the free space is unknown. Asked as a Yes/No
// question: Yes saves what fits.
std::optional<std::string> freeSpaceWarning(std::uint64_t needed, std::optional<std::uint64_t> free);

// A progress bar's position 0..1000 for done of total (0 when total is 0).
int progressPermille(std::uint64_t done, std::uint64_t total);

}  // namespace salvage::app
