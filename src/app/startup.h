#pragma once
// The start-up steps that need no window: the command line, the program's
// folder and name, and the check of the definition files.

#include <optional>
#include <string>
#include <string_view>

#include "app/product_profile.h"

namespace salvage::app {

// The scanning-log path named on the command line: trimmed at both ends, then
// a leading and a trailing double quote removed where present.
std::string pendingLogPathFromCommandLine(std::string_view commandLine);

// A definition-file name of the profile ("\QMTSig.dll") joined to a folder.
std::string definitionFilePath(const std::string& programFolder, const std::string& name);

// Opens the two definition files of every enabled mode, photo, video then
// signature, general before thorough. Returns the message to show when one
// cannot be opened ("Couldn't open source file: " + the system's text);
// nullopt when all open.
std::optional<std::string> checkDefinitionFiles(const ProductProfile& profile, const std::string& programFolder);

}  // namespace salvage::app
