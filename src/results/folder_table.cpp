#include "results/folder_table.h"

#include <fmt/format.h>

#include <algorithm>

namespace salvage::results {

void FolderTable::clear() {
    std::lock_guard lock(mutex_);
    slots_.clear();
    live_ = 0;
    bySelf_.clear();
    byParent_.clear();
}

void FolderTable::indexLocked(std::size_t index) {
    const DirRecord& r = slots_[index].record;
    bySelf_[r.self].push_back(index);
    byParent_[r.parent].push_back(index);
}

void FolderTable::rebuildIndexLocked() {
    bySelf_.clear();
    byParent_.clear();
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].live) indexLocked(i);
}

std::size_t FolderTable::append(DirRecord record) {
    std::lock_guard lock(mutex_);
    slots_.push_back({std::move(record), true});
    ++live_;
    indexLocked(slots_.size() - 1);
    return slots_.size() - 1;
}

void FolderTable::insertFront(DirRecord record) {
    std::lock_guard lock(mutex_);
    slots_.insert(slots_.begin(), Slot{std::move(record), true});
    ++live_;
    rebuildIndexLocked();
}

std::size_t FolderTable::size() const {
    std::lock_guard lock(mutex_);
    return slots_.size();
}

std::size_t FolderTable::liveCount() const {
    std::lock_guard lock(mutex_);
    return live_;
}

std::optional<DirRecord> FolderTable::row(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= slots_.size() || !slots_[index].live) return std::nullopt;
    return slots_[index].record;
}

std::vector<DirRecord> FolderTable::rows() const {
    std::lock_guard lock(mutex_);
    std::vector<DirRecord> out;
    out.reserve(live_);
    for (const Slot& s : slots_)
        if (s.live) out.push_back(s.record);
    return out;
}

bool FolderTable::setPlaced(std::size_t index, bool placed) {
    std::lock_guard lock(mutex_);
    if (index >= slots_.size() || !slots_[index].live) return false;
    slots_[index].record.placed = placed;
    return true;
}

bool FolderTable::setName(std::size_t index, const std::string& name) {
    std::lock_guard lock(mutex_);
    if (index >= slots_.size() || !slots_[index].live) return false;
    slots_[index].record.Name = name;
    return true;
}

bool FolderTable::update(std::size_t index, const DirRecord& record) {
    std::lock_guard lock(mutex_);
    if (index >= slots_.size() || !slots_[index].live) return false;
    const bool rekey = slots_[index].record.self != record.self || slots_[index].record.parent != record.parent;
    slots_[index].record = record;
    if (rekey) indexLocked(index);  // the stale entries are filtered out on lookup
    return true;
}

bool FolderTable::erase(std::size_t index) {
    std::lock_guard lock(mutex_);
    if (index >= slots_.size() || !slots_[index].live) return false;
    slots_[index].live = false;
    slots_[index].record = DirRecord{};
    --live_;
    return true;
}

std::vector<std::size_t> FolderTable::lookupLocked(const Index& map, std::uint64_t key, bool bySelf,
                                                   bool openOnly) const {
    std::vector<std::size_t> out;
    auto it = map.find(key);
    if (it == map.end()) return out;
    for (std::size_t index : it->second) {
        const Slot& s = slots_[index];
        if (!s.live || (bySelf ? s.record.self : s.record.parent) != key) continue;
        if (openOnly && s.record.placed) continue;
        out.push_back(index);
    }
    if (!std::is_sorted(out.begin(), out.end())) {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }
    return out;
}

std::vector<std::size_t> FolderTable::rowsWithSelf(std::uint64_t self) const {
    std::lock_guard lock(mutex_);
    return lookupLocked(bySelf_, self, true, false);
}

std::vector<std::size_t> FolderTable::rowsWithParent(std::uint64_t parent) const {
    std::lock_guard lock(mutex_);
    return lookupLocked(byParent_, parent, false, false);
}

std::vector<std::size_t> FolderTable::openRowsWithParent(std::uint64_t parent) const {
    std::lock_guard lock(mutex_);
    return lookupLocked(byParent_, parent, false, true);
}

void FolderTable::removePlaced() {
    std::lock_guard lock(mutex_);
    std::erase_if(slots_, [](const Slot& s) { return !s.live || s.record.placed; });
    live_ = slots_.size();
    rebuildIndexLocked();
}

void FolderTable::sortFolderTable() {
    std::lock_guard lock(mutex_);
    std::erase_if(slots_, [](const Slot& s) { return !s.live; });
    std::stable_sort(slots_.begin(), slots_.end(), [](const Slot& a, const Slot& b) {
        return static_cast<std::uint32_t>(a.record.parent) < static_cast<std::uint32_t>(b.record.parent);
    });
    live_ = slots_.size();
    rebuildIndexLocked();
}

void FolderTable::compact() {
    std::lock_guard lock(mutex_);
    std::erase_if(slots_, [](const Slot& s) { return !s.live; });
    live_ = slots_.size();
    rebuildIndexLocked();
}

std::size_t addDirRecord(FolderTable& table, DirRecord record) {
    if (record.Name.empty()) record.Name = fmt::format("DIR_{}", record.self);
    return table.append(std::move(record));
}

}  // namespace salvage::results
