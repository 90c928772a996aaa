#pragma once
// Where the FAT, exFAT and NTFS scanners deliver what they find. The search
// pipeline adapts this to its record tables; tests collect into vectors.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "common/records.h"

namespace salvage::fs {

class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void addDirRecord(results::DirRecord record) = 0;
    virtual void addEntryRecord(results::EntryRecord record) = 0;
    // About how many file records are coming (a hint for the storage).
    virtual void expectEntries(std::size_t /*count*/) {}

    // FAT: the folder entries of the root directory, read before the sweep.
    // A directory cluster the sweep finds takes the last one whose Self is
    // its cluster; the rest stay with the sink. Sinks of other file systems
    // need not keep them.
    virtual void addRootName(results::RootEntryRecord /*record*/) {}
    virtual std::optional<results::RootEntryRecord> takeRootName(std::uint32_t /*self*/) { return std::nullopt; }
};

// Keeps everything in discovery order.
class VectorRecordSink : public RecordSink {
public:
    void addDirRecord(results::DirRecord record) override { dirs.push_back(std::move(record)); }
    void addEntryRecord(results::EntryRecord record) override { entries.push_back(std::move(record)); }
    void expectEntries(std::size_t count) override { entries.reserve(entries.size() + count); }
    void addRootName(results::RootEntryRecord record) override { rootNames.push_back(std::move(record)); }
    std::optional<results::RootEntryRecord> takeRootName(std::uint32_t self) override {
        const auto last = std::find_if(rootNames.rbegin(), rootNames.rend(),
                                       [self](const results::RootEntryRecord& r) { return r.Self == self; });
        if (last == rootNames.rend()) return std::nullopt;
        results::RootEntryRecord taken = std::move(*last);
        rootNames.erase(std::next(last).base());
        return taken;
    }

    std::vector<results::DirRecord> dirs;
    std::vector<results::EntryRecord> entries;
    std::vector<results::RootEntryRecord> rootNames;  // not taken, in the order read
};

}  // namespace salvage::fs
