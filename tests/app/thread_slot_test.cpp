#include "app/thread_slot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <future>
#include <vector>

#include "app/mode_layout.h"
#include "app/prompt.h"

namespace salvage::app {
namespace {

TEST(ThreadSlot, OnlyOneOfManyRacingClaimsWins) {
    for (int round = 0; round < 20; ++round) {
        ThreadSlot slot;
        std::atomic<int> winners{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> racers;
        for (int i = 0; i < 8; ++i)
            racers.emplace_back([&] {
                while (!go.load()) {
                }
                if (slot.claim()) ++winners;
            });
        go = true;
        for (auto& t : racers) t.join();
        EXPECT_EQ(winners.load(), 1);
        EXPECT_TRUE(slot.running());
    }
}

TEST(ThreadSlot, StartRefusedWhileRunningAndFreedAfterAFailure) {
    ThreadSlot slot;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> runs{0};
    ASSERT_TRUE(slot.start([&] {
        ++runs;
        released.wait();
    }));
    EXPECT_TRUE(slot.running());
    EXPECT_FALSE(slot.start([&] { ++runs; }));
    release.set_value();
    slot.wait();
    EXPECT_FALSE(slot.running());

    // A worker that throws still clears its slot.
    ASSERT_TRUE(slot.start([&] {
        ++runs;
        throw std::runtime_error("read failed");
    }));
    slot.wait();
    EXPECT_FALSE(slot.running());
    EXPECT_TRUE(slot.start([&] { ++runs; }));
    slot.wait();
    EXPECT_EQ(runs.load(), 3);
}

// Another thread (the stopper) waits for the worker's end without joining
// it and without polling: it wakes when the worker releases the slot.
TEST(ThreadSlot, WaitUntilFreeReturnsWhenTheWorkerEnds) {
    ThreadSlot slot;
    std::promise<void> finish;
    auto finished = finish.get_future().share();
    ASSERT_TRUE(slot.start([&] { finished.wait(); }));
    std::atomic<bool> woke{false};
    std::thread stopper([&] {
        slot.waitUntilFree();
        woke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(woke.load());
    finish.set_value();
    stopper.join();
    EXPECT_TRUE(woke.load());
    EXPECT_FALSE(slot.running());
    slot.waitUntilFree();  // a free slot does not block
}

TEST(ScriptedPrompt, AnswersInOrderThenThePreselectedAnswer) {
    ScriptedPrompt prompt;
    prompt.answerNext(PromptAnswer::Yes);
    EXPECT_TRUE(prompt.askYesNo("first?"));
    EXPECT_FALSE(prompt.askYesNo("second?"));  // No is preselected
    prompt.tell("done");
    ASSERT_EQ(prompt.asked().size(), 3u);
    EXPECT_EQ(prompt.texts(), (std::vector<std::string>{"first?", "second?", "done"}));
    EXPECT_EQ(prompt.asked()[0].buttons, PromptButtons::YesNo);
    EXPECT_EQ(prompt.asked()[2].buttons, PromptButtons::Ok);
    EXPECT_EQ(prompt.asked()[2].caption, "Message");
}

TEST(ModeLayout, ThreeOrFiveModesByProfile) {
    // The full profile, the default build's, shows all five.
    EXPECT_EQ(visibleModes(fullProfile()).size(), 5u);
    ProductProfile p = basicProfile();
    auto names = [](const std::vector<ModeEntry>& modes) {
        std::vector<std::string> out;
        for (const auto& m : modes) out.push_back(m.caption);
        return out;
    };
    EXPECT_EQ(names(visibleModes(p)), (std::vector<std::string>{"Basic Search", "Deep Search", "Signature Search"}));
    EXPECT_EQ(signatureModesExplanation(p), "");

    p.photoModeEnabled = true;
    p.signatureModeLabel = "Raw";
    EXPECT_EQ(names(visibleModes(p)),
              (std::vector<std::string>{"Basic Search", "Deep Search", "Photo Search", "Video Search", "Raw Search"}));
    EXPECT_EQ(signatureModesExplanation(p).rfind("Photo, Video and Raw Search modes are use", 0), 0u);
    p.productTitle = "Salvage Professional";
    EXPECT_EQ(signatureModesExplanation(p).rfind("Photo and Raw Search modes", 0), 0u);

    p.signatureModeEnabled = false;  // no signature mode: the three-mode layout
    EXPECT_EQ(visibleModes(p).size(), 3u);
}

}  // namespace
}  // namespace salvage::app
