#pragma once
// Running out of memory while building a FAT chain ends the program with a
// message, as the desktop program does. The front end may route the message
// to a box captioned "Message"; by default it goes to stderr.

#include <string_view>

namespace salvage::fs {

inline constexpr std::string_view kFatBlockMemoryMessage = "Memory Allocation Error Get Fat Chain.";
inline constexpr std::string_view kChainElementMemoryMessage = "Not Enough Memory";

using MemoryFailureNotice = void (*)(std::string_view message);

// Shows the message (installed notice, else stderr) and exits with status 1.
[[noreturn]] void endOnMemoryFailure(std::string_view message);
void setMemoryFailureNotice(MemoryFailureNotice notice);

}  // namespace salvage::fs
