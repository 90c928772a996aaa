/*
 * Turns a command's exit code and captured output into a test verdict: exit 0 passes at once, and
 * exit 3 is judged by the JSON summary, cat's line or the text summary, tried in that order.
 */
#include "support/whole_save.h"

#include <nlohmann/json.hpp>

namespace salvage::test {

namespace {

constexpr int kPartialResult = 3;

::testing::AssertionResult onlyDamagedInJson(const nlohmann::json& ledger) {
    // A missing key counts as 0; {"skipped": 2} fails and prints all the outcomes.
    const auto& outcomes = ledger.at("outcomes");
    for (const char* key : {"short", "skipped", "notWritten"})
        if (outcomes.value(key, 0) != 0) return ::testing::AssertionFailure() << key << ": " << outcomes.dump();
    return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult wroteEveryFileWhole(const CommandResult& result) {
    if (result.exitCode == 0) return ::testing::AssertionSuccess();
    if (result.exitCode != kPartialResult)
        return ::testing::AssertionFailure() << "exit " << result.exitCode << ": " << result.err;
    // With exceptions off, text that is not JSON parses to a discarded value and falls through to
    // the checks below.
    if (const auto ledger = nlohmann::json::parse(result.out, nullptr, false);
        !ledger.is_discarded() && ledger.is_object() && ledger.contains("outcomes"))
        return onlyDamagedInJson(ledger);
    // cat: the file went to standard output whole.
    if (result.err.find("was written whole but its content is damaged") != std::string::npos)
        return ::testing::AssertionSuccess();
    // Searched after cat's case, whose standard output is file content that could hold these
    // words.
    for (const char* notWhole : {" saved short", " skipped", " not written"})
        if (result.out.find(notWhole) != std::string::npos)
            return ::testing::AssertionFailure() << "not whole (" << notWhole << "):\n" << result.out;
    // Exit 3 must be explained by at least one damaged file.
    if (result.out.find("saved but damaged") == std::string::npos)
        return ::testing::AssertionFailure() << "exit 3 without damaged files:\n" << result.out << result.err;
    return ::testing::AssertionSuccess();
}

}  // namespace salvage::test
