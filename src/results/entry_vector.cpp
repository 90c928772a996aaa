#include "results/entry_vector.h"

#include <algorithm>

namespace salvage::results {

namespace {
struct ParentLess {
    bool operator()(const EntryRecord& a, const EntryRecord& b) const { return a.parent < b.parent; }
    bool operator()(const EntryRecord& a, std::uint64_t b) const { return a.parent < b; }
    bool operator()(std::uint64_t a, const EntryRecord& b) const { return a < b.parent; }
};
}  // namespace

void EntryVector::clear() {
    std::lock_guard lock(mutex_);
    records_.clear();
    sorted_ = true;
}

void EntryVector::add(EntryRecord record) {
    std::lock_guard lock(mutex_);
    if (!records_.empty() && record.parent < records_.back().parent) sorted_ = false;
    records_.push_back(std::move(record));
}

void EntryVector::addAll(std::vector<EntryRecord>& records) {
    if (records.empty()) return;
    std::lock_guard lock(mutex_);
    for (auto& record : records) {
        if (!records_.empty() && record.parent < records_.back().parent) sorted_ = false;
        records_.push_back(std::move(record));
    }
    records.clear();
}

void EntryVector::reserve(std::size_t count) {
    std::lock_guard lock(mutex_);
    records_.reserve(records_.size() + count);
}

std::size_t EntryVector::removeIf(const std::function<bool(const EntryRecord&)>& drop) {
    std::lock_guard lock(mutex_);
    return std::erase_if(records_, drop);
}

std::size_t EntryVector::size() const {
    std::lock_guard lock(mutex_);
    return records_.size();
}

std::optional<EntryRecord> EntryVector::at(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= records_.size()) return std::nullopt;
    return records_[index];
}

std::vector<EntryRecord> EntryVector::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::uint64_t> EntryVector::parents() const {
    std::lock_guard lock(mutex_);
    std::vector<std::uint64_t> out;
    for (const auto& r : records_)
        if (out.empty() || out.back() != r.parent) out.push_back(r.parent);
    return out;
}

void EntryVector::sortEntryVector() {
    std::lock_guard lock(mutex_);
    // Scans deliver records folder by folder; most often they are in order.
    if (sorted_) return;
    std::stable_sort(records_.begin(), records_.end(), ParentLess{});
    sorted_ = true;
}

bool EntryVector::sorted() const {
    std::lock_guard lock(mutex_);
    return sorted_;
}

void EntryVector::forEachOfParent(std::uint64_t parent, const Visitor& visit) const {
    std::lock_guard lock(mutex_);
    if (sorted_) {
        auto [first, last] = std::equal_range(records_.begin(), records_.end(), parent, ParentLess{});
        for (auto it = first; it != last; ++it)
            if (!visit(static_cast<std::size_t>(it - records_.begin()), *it)) return;
        return;
    }
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (records_[i].parent == parent && !visit(i, records_[i])) return;
}

std::vector<EntryRecord> EntryVector::recordsOfParent(std::uint64_t parent) const {
    std::vector<EntryRecord> out;
    forEachOfParent(parent, [&out](std::size_t, const EntryRecord& r) {
        out.push_back(r);
        return true;
    });
    return out;
}

bool EntryVector::update(std::size_t index, const std::function<void(EntryRecord&)>& change) {
    std::lock_guard lock(mutex_);
    if (index >= records_.size()) return false;
    const std::uint64_t parent = records_[index].parent;
    change(records_[index]);
    records_[index].parent = parent;  // the parent is the sort key and stays
    return true;
}

void EntryVector::changeParents(const std::function<std::uint64_t(std::uint64_t)>& newParent) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < records_.size(); ++i) {
        records_[i].parent = newParent(records_[i].parent);
        if (i > 0 && records_[i].parent < records_[i - 1].parent) sorted_ = false;
    }
}

}  // namespace salvage::results
