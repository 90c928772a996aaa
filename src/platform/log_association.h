#pragma once
// The scanning-log file type on the desktop (XDG): a shared-mime-info
// package that names "*.<ext>" files "Scanning Log File", and a desktop entry
// that opens them with this program. Both go into the user's own data folder
// and are rewritten on every start. No other program is run; the desktop
// picks the files up when its MIME and desktop databases are next rebuilt.

#include <optional>
#include <string>

namespace salvage::platform {

inline constexpr const char* kScanLogMimeType = "application/x-salvage-scanning-log";
inline constexpr const char* kScanLogTypeText = "Scanning Log File";

// Writes <dataHome>/mime/packages/salvage-scanning-log.xml and
// <dataHome>/applications/salvage-scanning-log.desktop, whose Exec runs
// `programPath` with the file (%f). Returns nullopt on success, else one line
// saying what failed.
std::optional<std::string> registerLogAssociation(const std::string& programPath, const std::string& extension,
                                                  const std::string& dataHome,
                                                  const std::string& displayName = "Salvage Data Recovery");

// One argument of a desktop entry's Exec line, as the value is written in
// the file: quoted, with '"', '`', '$' and '\' escaped for the Exec rules,
// '%' doubled, then every backslash doubled for the key file's string
// escapes. Nullopt when the text cannot stand in a desktop entry (control
// characters or not UTF-8).
std::optional<std::string> desktopExecArgument(const std::string& text);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share;
// nullopt when neither is known.
std::optional<std::string> userDataHome();

}  // namespace salvage::platform
