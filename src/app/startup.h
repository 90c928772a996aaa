#pragma once
// The start-up steps that need no window: the command line, the program's
// folder and name, the Photo definitions and the check of the definition
// files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/product_profile.h"
#include "search/signature/definitions/signature_definitions.h"

namespace salvage::app {

// The scanning-log path named on the command line: trimmed at both ends, then
// a leading and a trailing double quote removed where present.
std::string pendingLogPathFromCommandLine(std::string_view commandLine);

// A definition-file name of the profile ("\QMTSig.dll") joined to a folder.
std::string definitionFilePath(const std::string& programFolder, const std::string& name);

// The data folder an installed program finds beside its own folder:
// "<prefix>/share/salvage/definitions" for a program in "<prefix>/bin" (the
// layout the install rules make).
std::string installedDefinitionFolder(const std::string& programFolder);

// The folder the definition files are read from: the program's own folder
// when it holds every definition file of the profile (a build tree, a folder
// copied whole), else `installedFolder` when that holds them all, else the
// program's folder again, where the check at start-up then names what is
// missing.
std::string definitionFolder(const ProductProfile& profile, const std::string& programFolder,
                             const std::string& installedFolder);

// Opens the two definition files of every enabled mode, photo, video then
// signature, general before thorough. Returns the message to show when one
// cannot be opened ("Couldn't open source file: " + the system's text);
// nullopt when all open.
std::optional<std::string> checkDefinitionFiles(const ProductProfile& profile, const std::string& programFolder);

struct DefinitionStartup {
    // The message to show before the program ends: a definition file that
    // cannot be opened. nullopt when start-up goes on.
    std::optional<std::string> failure;
    // The records left out of the Photo files, "<file name>, line N: <what>".
    std::vector<std::string> refusals;
};

// The definition-file step of start-up. When the profile enables Photo, the
// Photo lists of `definitions` are emptied and filled again from the general
// file ("General") and then the thorough file ("Advance"); then every
// enabled mode's files are checked as checkDefinitionFiles does. Stops at the
// first file that cannot be opened.
DefinitionStartup loadDefinitionFiles(const ProductProfile& profile, const std::string& programFolder,
                                      search::signature::SignatureDefinitions& definitions);

// The one information message that lists the refused records.
std::string refusedDefinitionsMessage(const std::vector<std::string>& refusals);

}  // namespace salvage::app
