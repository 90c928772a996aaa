#pragma once
// Where the program lives and where it may keep temporary copies.

#include <string>
#include <string_view>

#include "common/error.h"

namespace salvage::platform {

// Full path of the running executable ("/opt/salvage/bin/salvage").
std::string programFile();

// The folder of a program file: everything before its last "/", or "/" when
// the name holds none.
std::string folderOfProgram(std::string_view programFile);

// The program's file name without its folder and without a trailing ".exe";
// a name without ".exe" is kept whole.
std::string baseNameOfProgram(std::string_view programFile);

// A private per-user folder (mode 0700) under $TMPDIR or /tmp, created on
// first use. Refuses a folder that another user owns or that is a link.
// Returns an empty string with `error` set when it cannot be had.
std::string privateTempFolder(Error* error = nullptr);

}  // namespace salvage::platform
