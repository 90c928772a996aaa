#include "support/test_support.h"

#include <array>
#include <sstream>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace salvage::test {

std::string fixturePath(const std::string& name) { return std::string(SALVAGE_FIXTURE_DIR) + "/" + name; }

std::string binPath(const std::string& program) { return std::string(SALVAGE_BIN_DIR) + "/" + program; }

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "salvage-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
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

CommandResult runCommand(const std::string& commandLine) {
    TempDir tmp;
    const std::string errFile = tmp.file("stderr");
    const std::string full = commandLine + " 2>" + shellQuote(errFile);
    CommandResult result;
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) return result;
    std::array<char, 65536> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) result.out.append(buf.data(), n);
    int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    return result;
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
