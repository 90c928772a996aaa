#include "results/file_check_cache.h"

#include <functional>

namespace salvage::results {

FileCheckCache::Key FileCheckCache::keyOf(const FileEntry& e) {
    return Key{e.name, e.size, e.cluster0Start, e.firstCluster, e.sector, e.self, e.parent, e.deleted, e.noFatChain};
}

std::size_t FileCheckCache::KeyHash::operator()(const Key& k) const {
    std::size_t h = std::hash<std::string>{}(k.name);
    for (const std::uint64_t v : {k.size, k.cluster0Start, k.firstCluster, k.sector, k.self, k.parent,
                                  std::uint64_t{k.deleted} | (std::uint64_t{k.noFatChain} << 1)})
        h ^= std::hash<std::uint64_t>{}(v) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

std::optional<formats::FileCheck> FileCheckCache::find(const FileEntry& entry) const {
    const Key key = keyOf(entry);
    std::lock_guard lock(mutex_);
    const auto it = checks_.find(key);
    if (it == checks_.end()) return std::nullopt;
    return it->second;
}

void FileCheckCache::store(const FileEntry& entry, formats::FileCheck check) {
    Key key = keyOf(entry);
    std::lock_guard lock(mutex_);
    checks_.insert_or_assign(std::move(key), check);
}

void FileCheckCache::clear() {
    std::lock_guard lock(mutex_);
    checks_.clear();
}

}  // namespace salvage::results
