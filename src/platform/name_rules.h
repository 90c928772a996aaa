#pragma once
// Which rules names in a destination folder follow on this system: the
// save code makes names from disk fit them (save/windows_name.h).

namespace salvage::platform {

enum class NameRules {
    Posix,    // any byte but "/" and NUL
    Windows,  // no <>:"\|?*, no trailing dot or blank, no device names
};

NameRules destinationNameRules();

}  // namespace salvage::platform
