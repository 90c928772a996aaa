#pragma once
// The texts the definition readers hand to whatever shows them.

namespace salvage::search::signature::msg {

// Followed by the system's description of the failure; ends the program.
inline constexpr const char* CannotOpenSourceFile = "Couldn't open source file: ";

}  // namespace salvage::search::signature::msg
