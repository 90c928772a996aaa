#pragma once
// The check of a chosen destination before a save starts: the folder exists
// or can be created, and a test folder "kvsave" can be made in it.

#include <optional>
#include <string>

namespace salvage::save {

// nullopt when `folder` is usable (created when it was missing); otherwise
// the message to show ("Invalid destination path or path is too long. ...").
std::optional<std::string> checkDestination(const std::string& folder);

}  // namespace salvage::save
