#pragma once
// Opening one recovered file: it is written in quiet mode into the private
// temporary folder as "KVRC<n>.<extension>" and handed to the shell. An open
// cache keyed by where the file's data lies lets a second opening reuse the
// copy.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "save/file_writer.h"
#include "save/save_session.h"

namespace salvage::save {

// "KVRC<n>." + the name's extension (from its last dot); "KVRC<n>" for a
// name without one. The extension is cleaned like every recovered name.
std::string temporaryName(unsigned number, std::string_view fileName);

// The name, cut to its first 45 characters followed by " . . ." and its
// extension when it is longer than 45 characters.
std::string displayName(std::string_view fileName);

// Writes one file to `targetPath` (the writer of the scan's file system).
using CopyWriter = std::function<WriteOutcome(const std::string& targetPath)>;

class OpenCopies {
public:
    explicit OpenCopies(std::string temporaryFolder) : folder_(std::move(temporaryFolder)) {}

    // The path of a temporary copy of the file whose data lies at `key`
    // (first cluster, or MFT record sector): the cached copy when it exists
    // and is at least `size` bytes, else a copy written now by `write` with
    // the session in quiet mode. "" when the folder cannot be had.
    std::string prepare(SaveSession& session, std::uint64_t key, std::string_view fileName, std::uint64_t size,
                        const CopyWriter& write);

    const std::string& folder() const { return folder_; }
    unsigned copiesMade() const;

private:
    std::string folder_;
    mutable std::mutex mutex_;
    unsigned counter_ = 0;
    std::unordered_map<std::uint64_t, std::string> cache_;  // key -> temporary name
};

// Deletes every file in `folder` whose name contains "KVRC"; the number deleted.
unsigned deleteTemporaryCopies(const std::string& folder);

}  // namespace salvage::save
