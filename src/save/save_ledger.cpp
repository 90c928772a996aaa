/*
 * Gives outcome and reason codes their words, and keeps the tally of how files ended. LedgerCounts
 * is a plain table with one cell per pair of outcome and reason and has no lock of its own;
 * SaveLedger guards such a table and a list of lines with one mutex. Both record() and
 * recordCount() add to the table, but only record() can add a line, so the counts may exceed the
 * lines. Readers get copies, and counts() and lines() lock separately, so a file recorded between
 * the two calls shows only in the second.
 */
#include "save/save_ledger.h"

namespace salvage::save {

std::string_view reasonText(OutcomeReason reason) {
    switch (reason) {
        case OutcomeReason::None:
            return "";
        case OutcomeReason::ContentDamaged:
            return "its content is damaged";
        case OutcomeReason::UnreadableSectors:
            return "unreadable sectors";
        case OutcomeReason::DestinationFull:
            return "the destination drive is full";
        case OutcomeReason::OutsideVolume:
            return "past the end of the volume";
        case OutcomeReason::DataEnds:
            return "allocation shorter than its size";
        case OutcomeReason::WriteError:
            return "write error";
        case OutcomeReason::Stopped:
            return "the save was stopped";
        case OutcomeReason::SkippedWhileWriting:
            return "skipped while being written";
        case OutcomeReason::AlreadyExisted:
            return "already existed";
        case OutcomeReason::CannotCreate:
            return "could not be created";
        case OutcomeReason::PathTooLong:
            return "destination path too long";
        case OutcomeReason::NothingToWrite:
            return "nothing to write";
        case OutcomeReason::UnreadableRecord:
            return "its record cannot be read";
        case OutcomeReason::NoName:
            return "no name found";
        case OutcomeReason::NoFileSystem:
            return "its file system cannot be read";
        case OutcomeReason::OutOfMemory:
            return "out of memory";
        case OutcomeReason::SaveStopped:
            return "the save had stopped";
        case OutcomeReason::FolderNotMade:
            return "its folder could not be made";
        case OutcomeReason::NotReached:
            return "not reached";
        case OutcomeReason::FoundTwice:
            return "found twice, saved once";
    }
    // Every enumerator returns above, so only a value outside the enumeration gets here. With no
    // default label, a compiler can warn when a new reason has no text.
    return "";
}

std::string_view outcomeText(FileOutcome outcome) {
    switch (outcome) {
        case FileOutcome::Whole:
            return "whole";
        case FileOutcome::Damaged:
            return "damaged";
        case FileOutcome::Short:
            return "short";
        case FileOutcome::Skipped:
            return "skipped";
        case FileOutcome::NotWritten:
            return "not written";
        case FileOutcome::Duplicate:
            return "duplicate";
    }
    return "";
}

std::uint64_t LedgerCounts::of(FileOutcome outcome) const {
    std::uint64_t sum = 0;
    for (const std::uint64_t n : counts_[static_cast<std::size_t>(outcome)]) sum += n;
    return sum;
}

std::uint64_t LedgerCounts::of(FileOutcome outcome, OutcomeReason reason) const {
    // The enumerators index the table directly and without a range check, so they must run from 0
    // without gaps.
    return counts_[static_cast<std::size_t>(outcome)][static_cast<std::size_t>(reason)];
}

std::uint64_t LedgerCounts::total() const {
    std::uint64_t sum = 0;
    for (std::size_t o = 0; o < kFileOutcomes; ++o) sum += of(static_cast<FileOutcome>(o));
    return sum;
}

void LedgerCounts::add(FileOutcome outcome, OutcomeReason reason, std::uint64_t count) {
    counts_[static_cast<std::size_t>(outcome)][static_cast<std::size_t>(reason)] += count;
}

void SaveLedger::record(LedgerLine line) {
    std::lock_guard lock(mutex_);
    counts_.add(line.outcome, line.reason);
    // The line is counted before it is moved from. A whole file leaves nothing but its count.
    if (line.outcome != FileOutcome::Whole) lines_.push_back(std::move(line));
}

// Files added here raise the counts but never appear in lines(), so they can't be listed by path.
void SaveLedger::recordCount(FileOutcome outcome, OutcomeReason reason, std::uint64_t count) {
    std::lock_guard lock(mutex_);
    counts_.add(outcome, reason, count);
}

void SaveLedger::clear() {
    std::lock_guard lock(mutex_);
    // Counts and lines go under one lock, so a record() from another thread falls wholly before or
    // wholly after the clearing.
    counts_ = {};
    lines_.clear();
}

LedgerCounts SaveLedger::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

std::vector<LedgerLine> SaveLedger::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

}  // namespace salvage::save
