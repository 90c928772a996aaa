#pragma once
// Helpers shared by the tests: fixture paths, temporary folders, running the CLI.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace salvage::test {

// Path of an unpacked fixture image ("fat32.img").
std::string fixturePath(const std::string& name);

// Path of a built program in build/bin ("salvage-cli").
std::string binPath(const std::string& program);

// A fresh folder removed with its contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

struct CommandResult {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command line; captures both outputs.
CommandResult runCommand(const std::string& commandLine);

// The sha256 of every regular file below `folder`, by its path relative to
// it ("/DCIM/a.jpg").
std::map<std::string, std::string> hashesBelow(const std::string& folder);

// Quotes a word for the shell.
std::string shellQuote(const std::string& word);

// Writes bytes to a file, creating or replacing it.
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);

}  // namespace salvage::test
