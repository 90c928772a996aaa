#pragma once
// A raw image holding the carving samples the real tools made (photos,
// videos, music, documents, archives), each at the start of a sector of its
// own between runs of junk or text; at the end, the first half of a JPEG
// and then a whole one.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "support/test_support.h"

namespace salvage::test {

// The folder of the samples.
std::filesystem::path carveSamplesFolder();

// The name the cut JPEG has in the layout.
inline constexpr const char* kTruncatedSample = "truncated.jpg";

struct CarveSampleLayout {
    std::string image;
    std::map<std::uint64_t, std::string> sampleAt;  // start sector -> sample name
};

// Writes "samples.img" into `dir`.
CarveSampleLayout makeCarveSampleImage(const TempDir& dir);

}  // namespace salvage::test
