#pragma once
// Creating destination folders, and the long-path rule for folders and files
// the destination file system refuses as too long.

#include <string>

#include "save/save_prompts.h"
#include "save/save_session.h"

namespace salvage::save {

// Creates `path` with its missing ancestors. A component that the system
// refuses as too long goes to resolveLongPath, and what is left of the path
// is created under the folder it yields. Returns the folder that now stands
// for `path` (`path` itself, or its redirected place), "" when it could not
// be had or the item is skipped.
std::string createFolderPath(SaveSession& session, SavePrompts& prompts, const std::string& path);

// The folder to use instead of `path`, which is too long: the remembered
// decision, else the user's answer (SavePrompts::askLongPath). "" skips the
// item. A redirected folder is redirectFolder + the last component of `path`,
// created here. In quiet mode the item is skipped without a question.
std::string resolveLongPath(SaveSession& session, SavePrompts& prompts, const std::string& path);

// The last component of a path ("a/b/c/" -> "c").
std::string lastComponent(const std::string& path);

}  // namespace salvage::save
