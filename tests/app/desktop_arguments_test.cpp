#include "app/desktop_arguments.h"

#include <gtest/gtest.h>

namespace salvage::app {
namespace {

TEST(DesktopArguments, HelpAndVersionAnswerWithoutAWindow) {
    const std::string version = std::string("salvage ") + SALVAGE_VERSION + "\n";
    struct Case {
        std::vector<std::string> args;
        const char* answer;  // "help", "version" or nullptr
    } cases[] = {
        {{"--help"}, "help"},
        {{"-h"}, "help"},
        {{"--version"}, "version"},
        {{"--all-disks", "--version", "--help"}, "version"},
        {{"--image", "--help"}, nullptr},  // an image file of that name
        {{"--image", "--help", "--version"}, "version"},
        {{"--image=--help"}, nullptr},
        {{"scan.KVL"}, nullptr},
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> text = desktopInformation(c.args);
        const std::string shown = text ? *text : "(none)";
        if (c.answer == nullptr) {
            EXPECT_FALSE(text) << shown;
        } else if (std::string(c.answer) == "version") {
            EXPECT_EQ(shown, version);
        } else {
            EXPECT_EQ(shown.rfind("Usage: salvage ", 0), 0U) << shown;
            EXPECT_NE(shown.find("--image FILE"), std::string::npos);
            EXPECT_NE(shown.find("--all-disks"), std::string::npos);
        }
    }
}

TEST(DesktopArguments, ImagesAndTheLogPath) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> images;
        std::string log;
        bool error;
        bool allDisks = false;
    } cases[] = {
        {{}, {}, "", false},
        {{"--image", "a.img", "--image=b.img"}, {"a.img", "b.img"}, "", false},
        {{"\"/home/ann/My Scans/card.KVL\""}, {}, "/home/ann/My Scans/card.KVL", false},
        // A path split by the shell is joined again, as the whole command line.
        {{"/home/ann/My", "Scans/card.KVL", "--image", "c.img"}, {"c.img"}, "/home/ann/My Scans/card.KVL", false},
        {{"  "}, {}, "", false},
        {{"--image"}, {}, "", true},
        {{"--image="}, {}, "", true},
        {{"--all-disks", "--image", "d.img", "scan.KVL"}, {"d.img"}, "scan.KVL", false, true},
    };
    for (const auto& c : cases) {
        const DesktopArguments a = parseDesktopArguments(c.args);
        EXPECT_EQ(a.images, c.images);
        EXPECT_EQ(a.pendingLogPath, c.log);
        EXPECT_EQ(!a.error.empty(), c.error);
        EXPECT_EQ(a.allDisks, c.allDisks);
    }
}

}  // namespace
}  // namespace salvage::app
