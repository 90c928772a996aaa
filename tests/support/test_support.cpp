#include "support/test_support.h"

#include <array>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace salvage::test {

std::string fixturePath(const std::string& name) { return std::string(SALVAGE_FIXTURE_DIR) + "/" + name; }

std::string binPath(const std::string& program) { return std::string(SALVAGE_BIN_DIR) + "/" + program; }

TempDir::TempDir() {
    // A new folder with a random name (made only when the name is free, as
    // mkdtemp does, but on every system the tests build for).
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("salvage-test-" + std::to_string(random() % 1'000'000'000'000ULL));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string shellQuote(const std::string& word) {
    std::string out = "'";
    for (char c : word) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> hashesBelow(const std::string& folder) {
    std::map<std::string, std::string> out;
    const auto listed = runCommand("cd " + shellQuote(folder) + " && find . -type f -exec sha256sum {} +");
    std::istringstream lines(listed.out);
    std::string line;
    while (std::getline(lines, line))
        if (line.size() >= 67) out[line.substr(67)] = line.substr(0, 64);  // "<hash>  ./path"
    return out;
}

}  // namespace salvage::test
