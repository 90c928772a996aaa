#pragma once
// Where the exFAT and NTFS readers deliver what they find. The search
// pipeline adapts this to its record tables; tests collect into vectors.

#include <cstddef>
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
};

// Keeps everything in discovery order.
class VectorRecordSink : public RecordSink {
public:
    void addDirRecord(results::DirRecord record) override { dirs.push_back(std::move(record)); }
    void addEntryRecord(results::EntryRecord record) override { entries.push_back(std::move(record)); }
    void expectEntries(std::size_t count) override { entries.reserve(entries.size() + count); }

    std::vector<results::DirRecord> dirs;
    std::vector<results::EntryRecord> entries;
};

}  // namespace salvage::fs
