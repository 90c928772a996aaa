#pragma once
// Delivers what the FAT, exFAT and NTFS scanners find into a scan's record
// tables. The scanners count what they find themselves.

#include <optional>

#include "fs/record_sink.h"
#include "results/scan_records.h"

namespace salvage::search {

class RecordTablesSink : public fs::RecordSink {
public:
    explicit RecordTablesSink(results::ScanRecords& records) : records_(records) {}
    void addDirRecord(results::DirRecord record) override {
        results::addDirRecord(records_.folders, std::move(record));
    }
    void addEntryRecord(results::EntryRecord record) override { records_.entries.add(std::move(record)); }
    void expectEntries(std::size_t count) override { records_.entries.reserve(count); }
    void addRootName(results::RootEntryRecord record) override { records_.rootNames.add(std::move(record)); }
    std::optional<results::RootEntryRecord> takeRootName(std::uint32_t self) override {
        return records_.rootNames.takeLast(self);
    }

private:
    results::ScanRecords& records_;
};

}  // namespace salvage::search
