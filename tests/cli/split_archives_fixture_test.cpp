// Carving archives and videos written in pieces (make_split_archives.sh):
// on a raw image with a ZIP and an MP4 each split around unrelated data,
// both come back byte for byte, marked with the pieces they were put
// together from; the decoys (the first half of one ZIP or MP4 and the
// second half of another) are not joined, end where their structure breaks
// and are damaged; without reassembly nothing is joined.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace salvage {
namespace {

using nlohmann::json;
using test::runCommand;
using test::shellQuote;

const std::string kImage = "raw_split_archives";

json filesOf() {
    std::ifstream in(std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/" + kImage + ".files.json");
    return json::parse(in).at("files");
}

struct Carved {
    std::map<std::string, json> bySha;            // rows of the files written, by their bytes' sha256
    std::map<std::uint64_t, json> byStartSector;  // every row, by where it starts
};

Carved carve(const std::string& dest, const std::string& options = {}) {
    const auto r = runCommand(shellQuote(test::binPath("salvage-cli")) + " --quiet carve " +
                              shellQuote(test::fixturePath(kImage + ".img")) + " --mode signature --dest " +
                              shellQuote(dest) + " --json " + options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    Carved carved;
    if (r.exitCode != 0) return carved;
    std::map<std::string, std::string> shaOfPath;
    for (const auto& [path, sha] : test::hashesBelow(dest)) shaOfPath[dest + path] = sha;
    const json doc = json::parse(r.out);
    for (const json& f : doc.at("files")) {
        carved.byStartSector[f.at("startSector").get<std::uint64_t>()] = f;
        const auto it = shaOfPath.find(f.at("path").get<std::string>());
        EXPECT_NE(it, shaOfPath.end()) << f.at("path");
        if (it != shaOfPath.end()) carved.bySha[it->second] = f;
    }
    return carved;
}

TEST(SplitArchives, PiecesPinnedByTheStructureAreJoinedAndNothingElse) {
    test::TempDir dir;
    const Carved carved = carve(dir.file("out"));
    for (const json& file : filesOf()) {
        const std::string name = file.at("name");
        const std::string expect = file.at("expect");
        const auto first = file.at("sectorRuns")[0][0].get<std::uint64_t>();
        const auto whole = carved.bySha.find(file.at("sha256").get<std::string>());
        if (expect == "pieces") {
            ASSERT_NE(whole, carved.bySha.end()) << name << " did not come back byte for byte";
            EXPECT_EQ(whole->second.at("pieces"), file.at("sectorRuns").size()) << name;
            EXPECT_EQ(whole->second.at("startSector"), first) << name;
            EXPECT_EQ(whole->second.at("check"), "intact") << name;
            EXPECT_EQ(whole->second.at("end"), "format") << name;
            continue;
        }
        // Damaged, and the decoy: not whole, ended where its first piece
        // breaks, and marked damaged.
        EXPECT_EQ(whole, carved.bySha.end()) << name << " was put together from another file's half";
        const auto at = carved.byStartSector.find(first);
        ASSERT_NE(at, carved.byStartSector.end()) << name;
        EXPECT_EQ(at->second.at("check"), "damaged") << name;
        EXPECT_EQ(at->second.at("pieces"), 1) << name;
        // It ends where its structure breaks, not at the other file's end.
        EXPECT_EQ(at->second.at("end"), "format") << name;
        EXPECT_LT(at->second.at("size").get<std::uint64_t>(), file.at("size").get<std::uint64_t>()) << name;
    }
}

TEST(SplitArchives, WithoutReassemblyNothingIsJoined) {
    test::TempDir dir;
    const Carved carved = carve(dir.file("out"), "--no-reassembly");
    for (const json& file : filesOf())
        EXPECT_EQ(carved.bySha.contains(file.at("sha256").get<std::string>()), false) << file.at("name");
    for (const auto& [sector, row] : carved.byStartSector) EXPECT_EQ(row.at("pieces"), 1);
}

}  // namespace
}  // namespace salvage
