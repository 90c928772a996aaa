#pragma once
// Writes a scanning log: sections 1 to 13 in order, from a scan's state, its
// results tree and its EntryVector.

#include <string>

#include "results/scan_records.h"
#include "scanlog/archive_writer.h"
#include "scanlog/scan_log_state.h"

namespace salvage::scanlog {

// Writes the whole log into `out` (not flushed). The format mark written is
// always kFormatMark, whatever `state.formatMark` holds.
void writeScanLog(ArchiveWriter& out, const ScanLogState& state, const results::ResultsTree& tree,
                  const results::EntryVector& entries);

struct SaveResult {
    enum class Status { Saved, CannotCreate, WriteFailed };
    Status status = Status::CannotCreate;
    std::string errorText;  // the failure's own text, at most 255 characters
    bool ok() const { return status == Status::Saved; }
};

// Creates `path` (an existing file is emptied) and writes the log into it.
// A failed write leaves the result WriteFailed, never Saved.
SaveResult saveScanLog(const std::string& path, const ScanLogState& state, const results::ScanRecords& records);

// The text a tree item is stored with in its line: tabs, carriage returns
// and line feeds inside it would change its depth or split the line, so they
// become blanks.
std::string lineText(const std::string& itemText);

}  // namespace salvage::scanlog
