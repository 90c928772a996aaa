// Names from disk made fit for a Windows folder: the characters Windows
// refuses, the trailing dots and blanks it drops, the device names it
// opens instead of a file.

#include <gtest/gtest.h>

#include <string>

#include "save/windows_name.h"

namespace salvage::save {
namespace {

TEST(WindowsName, MakesEveryRuleBreakingNameValid) {
    struct Case {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        // Characters Windows does not allow in a name.
        {"a<b>c", "a_b_c"},
        {"12:30 meeting.txt", "12_30 meeting.txt"},
        {"say \"hi\"|why?*", "say _hi__why__"},
        {"back\\slash", "back_slash"},
        // Trailing dots and blanks would be dropped: "a." would land on "a".
        {"a.", "a_"},
        {"report. .", "report___"},
        {"name  ", "name__"},
        {"...", "___"},
        // Device names, in any case, with or without an extension.
        {"CON", "_CON"},
        {"con", "_con"},
        {"Nul.txt", "_Nul.txt"},
        {"aux.tar.gz", "_aux.tar.gz"},
        {"COM1", "_COM1"},
        {"lpt9.log", "_lpt9.log"},
        {"PRN ", "_PRN_"},
        {"CON .txt", "_CON .txt"},
        // Names that only look like device names stay as they are.
        {"CONSOLE", "CONSOLE"},
        {"COM0", "COM0"},
        {"COM10", "COM10"},
        {"LPT", "LPT"},
        {"xnul", "xnul"},
        {"nul_", "nul_"},
        // Everything else is kept, UTF-8 included.
        {"Überweisung.pdf", "Überweisung.pdf"},
        {".hidden", ".hidden"},
        {"a.b.c", "a.b.c"},
    };
    for (const auto& c : cases) EXPECT_EQ(windowsSafeName(c.name), c.expected) << c.name;
}

TEST(WindowsName, TellsDeviceNamesByTheirStem) {
    EXPECT_TRUE(isWindowsDeviceName("aux"));
    EXPECT_TRUE(isWindowsDeviceName("LPT1.anything.else"));
    EXPECT_TRUE(isWindowsDeviceName("nul   .x"));
    EXPECT_FALSE(isWindowsDeviceName(""));
    EXPECT_FALSE(isWindowsDeviceName(".con"));
    EXPECT_FALSE(isWindowsDeviceName("COM"));
}

}  // namespace
}  // namespace salvage::save
