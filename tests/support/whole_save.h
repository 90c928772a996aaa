#pragma once
// Whether a save (or cat) run wrote every file it was asked for whole. The
// fixture images hold files of pseudo-random bytes under typed names
// ("IMG_0001.JPG", "report.docx"): their data is written byte for byte, and
// the content check rightly finds them no file of that type, so such a run
// exits 3 with those files "saved but damaged" and nothing else short,
// skipped or missing.

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace salvage::test {

// Exit 0, or exit 3 when every file that is not whole was written in full
// and only failed its content check (text or --json summary; cat's one line).
::testing::AssertionResult wroteEveryFileWhole(const CommandResult& result);

}  // namespace salvage::test
