#include "support/carve_sample_image.h"

#include <algorithm>
#include <vector>

namespace salvage::test {

namespace fsys = std::filesystem;

namespace {

std::vector<std::uint8_t> junk(std::size_t size, std::uint32_t& x) {
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

// Text a document or a log leaves between files.
std::vector<std::uint8_t> text(std::size_t size) {
    const std::string line = "The quick brown fox jumps over the lazy dog; 0123456789.\n";
    std::vector<std::uint8_t> out;
    while (out.size() < size) out.insert(out.end(), line.begin(), line.end());
    out.resize(size);
    return out;
}

}  // namespace

fsys::path carveSamplesFolder() { return fsys::path(SALVAGE_SOURCE_DIR) / "tests/fixtures/carve_samples"; }

CarveSampleLayout makeCarveSampleImage(const TempDir& dir) {
    const fsys::path samples = carveSamplesFolder();
    std::vector<std::string> names;
    for (const auto& e : fsys::directory_iterator(samples)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::uint32_t seed = 99;
    std::vector<std::uint8_t> image = junk(4 * 512, seed);
    CarveSampleLayout layout;
    const auto place = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        image.resize((image.size() + 511) / 512 * 512, 0x5A);
        layout.sampleAt[image.size() / 512] = name;
        image.insert(image.end(), bytes.begin(), bytes.end());
        const std::size_t gapSize = 100 + (seed >> 20) % 1400;
        const auto gap = layout.sampleAt.size() % 2 ? junk(gapSize, seed) : text(gapSize);
        image.insert(image.end(), gap.begin(), gap.end());
    };
    for (const std::string& name : names) place(name, readFile((samples / name).string()));
    auto cut = readFile((samples / "exif_thumbnail.jpg").string());
    cut.resize(cut.size() / 2);
    place(kTruncatedSample, cut);
    place("baseline.jpg", readFile((samples / "baseline.jpg").string()));
    image.resize((image.size() + 511) / 512 * 512 + 8 * 512, 0x5A);
    layout.image = dir.file("samples.img");
    writeFile(layout.image, image);
    return layout;
}

}  // namespace salvage::test
