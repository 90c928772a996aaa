#pragma once
// What to write when the target of a recovered file already exists: the
// remembered answer decides, else the user is asked (SavePrompts).

#include <functional>
#include <string>
#include <string_view>

#include "save/save_prompts.h"
#include "save/save_session.h"

namespace salvage::save {

// True when something (file, folder, link, also a dangling one) is at `path`.
bool pathExists(const std::string& path);

using ExistsFunction = std::function<bool(const std::string&)>;

// The first of folder + stem + " (" + n + ")." + extension (n = 2, 3, ...)
// that does not exist, the stem and extension split at the name's last dot
// (a name without one, or a hidden file's ".name", gets no dot: "data" ->
// "data (2)"): the name a file gets when another file of the same save took
// its name, and the rename proposed for a file already in the destination.
// Empty when 100000 candidates all exist.
std::string firstNumberedName(std::string_view path, const ExistsFunction& exists = pathExists);

// The path to write to, or "" when the file is to be skipped. A path that
// this save created a file at gets the next numbered name without a
// question. May set
// session.stopRequested (Cancel). In quiet mode an existing file is
// overwritten without a question.
std::string resolveNameConflict(SaveSession& session, SavePrompts& prompts, const std::string& path,
                                const ExistsFunction& exists = pathExists);

}  // namespace salvage::save
