/*
 * Hands out folder entries by Self, the newest first. Records sit in a vector of slots that grows
 * at the end, and a hash map keeps the slot indexes for each Self in insertion order. Taking a row
 * moves its record out, marks the slot dead and drops its index, but leaves the slot in place so
 * the other stored indexes stay right. Slots go away only in clear and takeAll, which reset the
 * map and the live count with them.
 */
#include "results/root_name_table.h"

namespace salvage::results {

void RootNameTable::clear() {
    std::lock_guard lock(mutex_);
    slots_.clear();
    bySelf_.clear();
    live_ = 0;
}

void RootNameTable::add(RootEntryRecord record) {
    std::lock_guard lock(mutex_);
    // The index is read before the push, so it is the position the record is about to get.
    bySelf_[record.Self].push_back(slots_.size());
    slots_.push_back({std::move(record), true});
    ++live_;
}

std::size_t RootNameTable::size() const {
    std::lock_guard lock(mutex_);
    return live_;
}

std::optional<RootEntryRecord> RootNameTable::takeLast(std::uint32_t self) {
    std::lock_guard lock(mutex_);
    auto it = bySelf_.find(self);
    if (it == bySelf_.end() || it->second.empty()) return std::nullopt;
    const std::size_t index = it->second.back();
    it->second.pop_back();
    if (it->second.empty()) bySelf_.erase(it);
    slots_[index].live = false;
    --live_;
    return std::move(slots_[index].record);
}

std::optional<RootEntryRecord> RootNameTable::takeLast(std::uint32_t self, std::uint64_t cluster0Start) {
    std::lock_guard lock(mutex_);
    auto it = bySelf_.find(self);
    if (it == bySelf_.end()) return std::nullopt;
    auto& rows = it->second;
    // The test decrements k after comparing it, so three rows are visited as 2, 1, 0 and the
    // unsigned counter ends the loop without wrapping.
    for (std::size_t k = rows.size(); k-- > 0;) {
        const std::size_t index = rows[k];
        const std::uint64_t own = slots_[index].record.Cluster0Start;
        // A row with Cluster0Start 0 fits whatever start is asked for, and it wins over an older
        // exact match.
        if (own != 0 && own != cluster0Start) continue;
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(k));
        if (rows.empty()) bySelf_.erase(it);
        slots_[index].live = false;
        --live_;
        return std::move(slots_[index].record);
    }
    return std::nullopt;
}

std::optional<RootEntryRecord> RootNameTable::findLast(std::uint32_t self) const {
    std::lock_guard lock(mutex_);
    auto it = bySelf_.find(self);
    if (it == bySelf_.end() || it->second.empty()) return std::nullopt;
    return slots_[it->second.back()].record;
}

std::vector<RootEntryRecord> RootNameTable::rows() const {
    std::lock_guard lock(mutex_);
    std::vector<RootEntryRecord> out;
    out.reserve(live_);
    for (const Slot& s : slots_)
        if (s.live) out.push_back(s.record);
    return out;
}

std::vector<RootEntryRecord> RootNameTable::takeAll() {
    std::lock_guard lock(mutex_);
    std::vector<RootEntryRecord> out;
    out.reserve(live_);
    for (Slot& s : slots_)
        if (s.live) out.push_back(std::move(s.record));
    slots_.clear();
    bySelf_.clear();
    live_ = 0;
    return out;
}

}  // namespace salvage::results
