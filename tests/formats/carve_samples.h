#pragma once
// Sample files of tests/fixtures/carve_samples/ (made by real tools, see
// make_carve_samples.sh) and the byte layouts the file-end tests build from
// them: a sample followed by junk, by another file, cut short.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_end.h"

namespace salvage::formats::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes loadSample(const std::string& name) {
    const std::string path = std::string(SALVAGE_SOURCE_DIR) + "/tests/fixtures/carve_samples/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing sample " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes that no format takes for its own: a fixed pseudo-random run.
inline Bytes junk(std::size_t size, std::uint32_t seed = 12345) {
    Bytes out(size);
    std::uint32_t x = seed;
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

inline Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// `a` padded with zeros to a whole number of 512-byte sectors, then `b`: how a
// following file starts on a disk.
inline Bytes thenAtNextSector(Bytes a, const Bytes& b) {
    a.resize((a.size() + 511) / 512 * 512, 0);
    return concat(std::move(a), b);
}

inline FileEnd endOf(std::string_view extension, const Bytes& bytes, std::uint64_t limit = 0) {
    MemoryByteSource source(bytes);
    return findFileEnd(extension, source, limit ? limit : bytes.size());
}

inline const char* verdictName(EndVerdict v) {
    switch (v) {
        case EndVerdict::Complete:
            return "Complete";
        case EndVerdict::NotAFile:
            return "NotAFile";
        case EndVerdict::Unknown:
            return "Unknown";
    }
    return "?";
}

// The checks every sample goes through: it ends where the tool ended it when
// junk or another file follows; cut short it is never Complete; with its
// first `headerBytes` kept and junk after them it is NotAFile (0: skip that).
// Formats whose files are not closed by their own structure but by what
// follows (gzip members back to back, transport-stream packets) pass
// closed = false: a copy right after continues them, and nothing after them
// (the limit) leaves their end open.
inline void expectSampleEnds(std::string_view extension, const Bytes& sample, std::size_t headerBytes,
                             std::string_view refined = {}, bool closed = true) {
    ASSERT_FALSE(sample.empty());
    const Bytes other = loadSample("baseline.jpg");
    const struct {
        const char* what;
        Bytes bytes;
    } followed[] = {
        {"junk", concat(sample, junk(5000))},
        {"zeros then another file", thenAtNextSector(sample, other)},
        {"itself", concat(sample, sample)},
        {"nothing", sample},
    };
    for (const auto& c : followed) {
        if (!closed && (std::string_view(c.what) == "itself" || std::string_view(c.what) == "nothing")) continue;
        const FileEnd end = endOf(extension, c.bytes);
        EXPECT_EQ(verdictName(end.verdict), std::string("Complete")) << extension << " followed by " << c.what;
        EXPECT_EQ(end.length, sample.size()) << extension << " followed by " << c.what;
        EXPECT_EQ(end.refinedExtension, refined) << extension << " followed by " << c.what;
    }
    // Cut short (two bytes: a PDF's last line end alone is no loss).
    for (const std::size_t keep : {sample.size() - 2, sample.size() * 3 / 4, sample.size() / 2}) {
        Bytes cut(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(keep));
        const FileEnd end = endOf(extension, cut);
        EXPECT_NE(end.verdict, EndVerdict::Complete) << extension << " cut to " << keep << " bytes";
    }
    // The limit falls inside the file: it must not be reported as ending there.
    {
        const Bytes bytes = concat(sample, junk(5000));
        const FileEnd end = endOf(extension, bytes, sample.size() - 2);
        EXPECT_NE(end.verdict, EndVerdict::Complete) << extension << " with its limit two bytes short";
    }
    if (headerBytes != 0) {
        Bytes bad(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(headerBytes));
        bad = concat(bad, junk(sample.size(), 777));
        const FileEnd end = endOf(extension, bad);
        EXPECT_EQ(verdictName(end.verdict), std::string("NotAFile")) << extension << " with junk after its header";
    }
}

}  // namespace salvage::formats::testing
