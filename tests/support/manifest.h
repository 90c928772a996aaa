#pragma once
// The truth about a fixture image, read from its manifest.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace salvage::test {

struct ManifestEntry {
    bool folder = false;
    std::string path;  // "/Documents/Letters/letter1.txt"
    std::uint64_t size = 0;
    std::string sha256;
    bool deleted = false;
    bool overwritten = false;
    // FAT: the entry has long-name parts (without them a deleted entry has
    // lost its first letter).
    bool hasLongName = true;
    std::uint64_t self = 0;  // first cluster (FAT, exFAT) or MFT record (NTFS)
    // FAT, exFAT: [first, last] cluster ranges in file order.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> clusterRuns;
    // When it was last modified, as its driver gave it back: UTC,
    // "YYYY-MM-DD HH:MM:SS.nnnnnnnnn"; empty where the manifest has none.
    std::string modified;
    // exFAT: the zone the volume records that time in (its UTC offset).
    int utcOffsetMinutes = 0;

    std::string name() const { return path.substr(path.rfind('/') + 1); }
    std::string parentPath() const { return path.substr(0, path.rfind('/')); }  // "" for the root
};

struct ManifestVolume {
    std::uint64_t startSector = 0;
    std::uint64_t sectorCount = 0;
    std::string fileSystem;
    std::vector<ManifestEntry> entries;

    const ManifestEntry* find(const std::string& path) const;
};

struct Manifest {
    std::uint64_t sizeBytes = 0;
    std::vector<ManifestVolume> volumes;
};

// tests/fixtures/<name>.manifest.json ("fat32").
Manifest loadManifest(const std::string& name);
// The same document as it stands, for the keys Manifest does not carry.
nlohmann::json manifestJson(const std::string& name);

}  // namespace salvage::test
