#pragma once
// The checks of the files listed so far in one scan's results, by the
// entry's identity (its name, size and where its data starts), so that a
// folder listed again does not read its files again. Thread-safe: the
// listing worker fills it while a screen may list another folder.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/file_entry.h"
#include "formats/file_check.h"

namespace salvage::results {

class FileCheckCache {
public:
    std::optional<formats::FileCheck> find(const FileEntry& entry) const;
    void store(const FileEntry& entry, formats::FileCheck check);
    void clear();

private:
    struct Key {
        std::string name;
        std::uint64_t size = 0;
        std::uint64_t cluster0Start = 0;
        std::uint64_t firstCluster = 0;
        std::uint64_t sector = 0;
        std::uint64_t self = 0;
        std::uint64_t parent = 0;
        bool deleted = false;
        bool noFatChain = false;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    static Key keyOf(const FileEntry& entry);

    mutable std::mutex mutex_;
    std::unordered_map<Key, formats::FileCheck, KeyHash> checks_;
};

}  // namespace salvage::results
