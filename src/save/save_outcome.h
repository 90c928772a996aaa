#pragma once
// How a save ended, in the words the completion message uses.

#include <string>

#include "save/save_session.h"

namespace salvage::save {

// Every file the save walked came back whole: none failed, and the
// destination never refused data. A save the user stopped completed what
// it did.
bool saveCompleted(const SaveSession& session);

// The completion message: the success text when the save completed;
// otherwise that it did not, how many files were written whole, which file
// was cut short and under which name it is kept, and what to do next. Either
// way last paragraphs count the deleted files saved from clusters that newer
// data took, and the files cut where their data left the volume.
std::string completionText(const SaveSession& session);

}  // namespace salvage::save
