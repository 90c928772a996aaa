#include "save/file_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "platform/errno_values.h"
#include "platform/output_file.h"
#include "platform/path_ops.h"
#include "save/file_data_reader.h"
#include "save/folder_path.h"
#include "save/name_conflict.h"
#include "save/recovered_name.h"
#include "save/save_ledger.h"
#include "save/save_messages.h"
#include "storage/format_size.h"

namespace salvage::save {

namespace {

// Open attempts for one file: the first, after creating its folder, and a
// few redirections by the long-path rule.
constexpr int kMaxOpenAttempts = 6;

// Errors that mean the destination cannot take more data: the whole save
// stops with the message.
bool destinationExhausted(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO || error == EROFS;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // "/x/a.txt" gives "/x", "/a.txt" gives "/" rather than an empty string, and a bare "a.txt"
    // gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

std::string fileNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file whose write failed part way keeps what it holds under a name that
// says it is not whole ("photo.jpg.incomplete"), so that it is never taken
// for the recovered file. When no such name can be given it is removed.
std::string setCutFileApart(SaveSession& session, platform::OutputFile& file, const std::string& target) {
    const std::string marked = target + kIncompleteSuffix;
    std::string kept;
    if (file.moveTo(marked) == 0) {
        kept = marked;
    } else if (const std::string numbered = firstNumberedName(marked);
               !numbered.empty() && file.moveTo(numbered) == 0) {
        kept = numbered;
    } else {
        file.discard();
    }
    session.addCut(target, kept);
    return kept;
}

// Gives the written file the modification time its entry records; the access
// time takes the same value, as the volumes keep no usable access time of
// their own for most files. A destination that cannot take it keeps the time
// of writing.
void applyRecordedTime(platform::OutputFile& file, const TimeInstant& modified) {
    file.setTimes(platform::FileTimes{modified, modified});
}

class FileWrite {
public:
    FileWrite(SaveSession& session, SavePrompts& prompts, const fs::Volume& source, const WriteRequest& request)
        : session_(session), prompts_(prompts), source_(source), request_(request) {}

    WriteOutcome run(const fs::FileData& data, std::string* writtenPath);

private:
    // Makes the target file; nullptr with the outcome set when it cannot.
    std::unique_ptr<platform::OutputFile> openTarget(std::string& target, WriteOutcome& outcome);
    WriteOutcome copyExtents(const fs::FileData& data, const std::string& target);
    // A write to the made file `target` failed: it is set apart at once,
    // before any message is shown, so that it never sits under its own name
    // while the user reads why.
    WriteOutcome writeFailed(int error, const std::string& target);
    // The destination refused the file before it was made.
    WriteOutcome openFailed(int error, const std::string& target);
    void setApart(const std::string& target);
    // Skip or Stop asked between units.
    std::optional<WriteOutcome> interrupted();
    // The ledger line of the file, once it has ended as `outcome`.
    void recordOutcome(WriteOutcome outcome, const fs::FileData& data, const std::string& target);
    bool damaged(const fs::FileData& data) const;

    SaveSession& session_;
    SavePrompts& prompts_;
    const fs::Volume& source_;
    const WriteRequest& request_;
    std::uint64_t written_ = 0;
    // Why the file did not come out whole, as far as the outcome does not say.
    OutcomeReason reason_ = OutcomeReason::None;
    std::string detail_;
    bool setApart_ = false;
    bool discarded_ = false;  // removed: nothing of it was written
    std::string keptPath_;                        // where a file set apart is kept ("" when removed)
    std::unique_ptr<platform::OutputFile> file_;  // the target while it is written
};

std::optional<WriteOutcome> FileWrite::interrupted() {
    // Stop is tested first, so a pending skip request is not consumed by it. The exchange below
    // clears the skip flag as it reads it, which limits one request to one file.
    if (session_.stopRequested) return WriteOutcome::Stopped;
    if (session_.skipCurrentFile.exchange(false)) return WriteOutcome::Skipped;
    return std::nullopt;
}

WriteOutcome FileWrite::writeFailed(int error, const std::string& target) {
    session_.addError(
        Error{ErrorKind::WriteFailed, kNoSector, fmt::format("{}: {}", target, std::strerror(error)), error});
    reason_ = destinationExhausted(error) ? OutcomeReason::DestinationFull : OutcomeReason::WriteError;
    detail_ = std::strerror(error);
    if (!session_.quietMode) setApart(target);
    if (destinationExhausted(error)) {
        if (!session_.quietMode) prompts_.showMessage(msg::CannotSave);
        session_.destinationFull = true;
        session_.stopRequested = true;
    }
    return WriteOutcome::Failed;
}

WriteOutcome FileWrite::openFailed(int error, const std::string& target) {
    session_.addError(
        Error{ErrorKind::WriteFailed, kNoSector, fmt::format("{}: {}", target, std::strerror(error)), error});
    reason_ = OutcomeReason::DestinationFull;
    detail_ = std::strerror(error);
    if (!session_.quietMode) prompts_.showMessage(msg::CannotSave);
    session_.destinationFull = true;
    session_.stopRequested = true;
    return WriteOutcome::Failed;
}

void FileWrite::setApart(const std::string& target) {
    if (setApart_ || !file_) return;
    setApart_ = true;
    keptPath_ = setCutFileApart(session_, *file_, target);
}

std::unique_ptr<platform::OutputFile> FileWrite::openTarget(std::string& target, WriteOutcome& outcome) {
    std::string candidate = request_.targetPath;
    bool checkConflict = true;
    bool folderCreated = false;
    // The name was taken and the answer was to write over what is there.
    bool overwrite = false;
    for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
        if (checkConflict) {
            const bool taken = pathExists(candidate);
            const std::string asked = candidate;
            candidate = resolveNameConflict(session_, prompts_, candidate);
            if (candidate.empty()) {
                // Skip, or Cancel, which also stops the save: either way
                // the file that was there stays.
                reason_ = OutcomeReason::AlreadyExisted;
                outcome = WriteOutcome::Skipped;
                return nullptr;
            }
            overwrite = taken && candidate == asked;
            checkConflict = false;
        }
        int error = 0;
        // Writing over a file replaces it with a new one: the name is
        // removed first (a link, not what it points at).
        if (overwrite) {
            overwrite = false;
            error = platform::removeFile(candidate);
            if (error == ENOENT) error = 0;
        }
        std::unique_ptr<platform::OutputFile> file;
        if (error == 0) file = platform::OutputFile::create(candidate, error);
        if (file) {
            target = candidate;
            session_.noteCreated(candidate);
            return file;
        }
        if (error == EEXIST) {
            // Something took the name since it was looked at: asked again.
            checkConflict = true;
            continue;
        }
        if (session_.quietMode || (error != ENOSPC && error != ENOENT && error != ENAMETOOLONG)) {
            session_.addError(
                Error{ErrorKind::CannotOpen, kNoSector, fmt::format("{}: {}", candidate, std::strerror(error)), error});
            reason_ = OutcomeReason::CannotCreate;
            detail_ = std::strerror(error);
            outcome = WriteOutcome::Failed;
            return nullptr;
        }
        if (error == ENOSPC) {
            outcome = openFailed(error, candidate);
            return nullptr;
        }
        if (!folderCreated) {
            folderCreated = true;
            createFolderPath(session_, prompts_, folderOf(candidate));
            continue;
        }
        // The folder cannot be had where it should be: the long-path rule
        // gives another place for the file's folder, or skips the file.
        const std::string folder = resolveLongPath(session_, prompts_, folderOf(candidate));
        if (folder.empty()) {
            reason_ = OutcomeReason::PathTooLong;
            outcome = WriteOutcome::Skipped;
            return nullptr;
        }
        candidate = joinPath(folder, fileNameOf(candidate));
        checkConflict = true;
    }
    reason_ = OutcomeReason::CannotCreate;
    outcome = WriteOutcome::Skipped;
    return nullptr;
}

WriteOutcome FileWrite::copyExtents(const fs::FileData& data, const std::string& target) {
    const std::uint64_t size = request_.size;
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(std::size_t{transferUnitSectors(size)} * kSectorSize);
    } catch (const std::bad_alloc&) {
        const char* text = request_.memoryMessage ? request_.memoryMessage : msg::MemoryFat;
        if (!session_.quietMode) prompts_.showMessage(text);
        session_.addError(Error{ErrorKind::OutOfMemory, kNoSector, text});
        session_.stopRequested = true;
        reason_ = OutcomeReason::OutOfMemory;
        return WriteOutcome::Failed;
    }

    FileDataReader reader(source_, data, size);
    while (!reader.atEnd()) {
        if (auto stop = interrupted()) return *stop;
        std::span<const std::uint8_t> piece;
        if (reader.next(buffer, piece) == FileDataReader::Step::ReadFailed) {
            const std::uint64_t sector = reader.failedSector();
            detail_ = fmt::format("cannot read sector {}", sector);
            session_.addError(Error{
                ErrorKind::ReadFailed, sector,
                fmt::format("{}: cannot read sector {}; {} of {} bytes written", target, sector, written_, size)});
            if (!session_.quietMode && prompts_.askReadFailure(target, sector) == ReadFailureReply::Stop) {
                session_.stopRequested = true;
            }
            return WriteOutcome::ReadFailed;
        }
        if (const int error = file_->write(piece.data(), piece.size()); error != 0) return writeFailed(error, target);
        written_ += piece.size();
        session_.currentWritten = written_;
        session_.bytesWritten += piece.size();
    }
    return WriteOutcome::Written;
}

bool FileWrite::damaged(const fs::FileData& data) const {
    if (!session_.damageCheck) return false;
    // A check that cannot be made finds nothing: the file stays whole.
    try {
        return session_.damageCheck(source_, data, request_.size, request_.name);
    } catch (const std::exception&) {
        return false;
    }
}

void FileWrite::recordOutcome(WriteOutcome outcome, const fs::FileData& data, const std::string& target) {
    LedgerLine line;
    line.path = target.empty() ? request_.targetPath : target;
    line.detail = detail_;
    line.written = written_;
    line.size = request_.size;
    // A file set apart is named where what was written is kept.
    if (setApart_ && !keptPath_.empty()) line.path = keptPath_;
    switch (outcome) {
        case WriteOutcome::Written:
            if (written_ < request_.size) {
                line.outcome = FileOutcome::Short;
                line.reason = request_.cutAtVolumeEnd ? OutcomeReason::OutsideVolume : OutcomeReason::DataEnds;
            } else if (damaged(data)) {
                line.outcome = FileOutcome::Damaged;
                line.reason = OutcomeReason::ContentDamaged;
            } else {
                line.outcome = FileOutcome::Whole;
            }
            break;
        case WriteOutcome::Skipped:
            if (target.empty()) {
                // Not opened: the conflict answer, or no place for it.
                line.outcome =
                    reason_ == OutcomeReason::AlreadyExisted ? FileOutcome::Skipped : FileOutcome::NotWritten;
                line.reason = reason_;
            } else {
                line.outcome = FileOutcome::Short;
                line.reason = OutcomeReason::SkippedWhileWriting;
            }
            break;
        case WriteOutcome::Stopped:
            line.outcome = FileOutcome::Short;
            line.reason = OutcomeReason::Stopped;
            break;
        case WriteOutcome::ReadFailed:
            line.outcome = FileOutcome::Short;
            line.reason = OutcomeReason::UnreadableSectors;
            break;
        case WriteOutcome::Failed:
        case WriteOutcome::NotWritten:
            line.reason = reason_ == OutcomeReason::None ? OutcomeReason::WriteError : reason_;
            if (setApart_) line.path = keptPath_.empty() ? target : keptPath_;
            // A cut file kept under its marked name holds what was written;
            // one that was removed, or never made, is not there at all.
            line.outcome =
                !target.empty() && line.reason != OutcomeReason::OutOfMemory && (!setApart_ || !keptPath_.empty())
                    ? FileOutcome::Short
                    : FileOutcome::NotWritten;
            break;
    }
    // A short file that was removed, or of which nothing came out, is not
    // there at all: skipped when the user's Skip ended it, else not written.
    if (line.outcome == FileOutcome::Short && (discarded_ || (setApart_ && keptPath_.empty())))
        line.outcome =
            line.reason == OutcomeReason::SkippedWhileWriting ? FileOutcome::Skipped : FileOutcome::NotWritten;
    session_.ledger.record(std::move(line));
}

WriteOutcome FileWrite::run(const fs::FileData& data, std::string* writtenPath) {
    session_.setCurrent(fmt::format("{} ({})", request_.name, storage::formatSize(request_.size)), request_.targetPath);
    session_.currentSize = request_.size;
    session_.currentWritten = 0;

    std::string target;
    WriteOutcome outcome = WriteOutcome::Written;
    file_ = openTarget(target, outcome);
    if (!file_) {
        if (outcome == WriteOutcome::Skipped) session_.addSkipped(request_.targetPath);
        recordOutcome(outcome, data, {});
        return outcome;
    }
    if (writtenPath) *writtenPath = target;
    session_.setCurrent(fmt::format("{} ({})", request_.name, storage::formatSize(request_.size)), target);

    outcome = copyExtents(data, target);
    if (outcome == WriteOutcome::Written && request_.modifiedTime) applyRecordedTime(*file_, *request_.modifiedTime);
    // Whatever the outcome, the file stays as it stands (or where it was
    // set apart): the ledger line says what it holds.
    if (const int error = file_->commit(); error != 0 && outcome == WriteOutcome::Written)
        outcome = writeFailed(error, target);
    if (outcome == WriteOutcome::Failed && !session_.quietMode) setApart(target);
    // A file that ends short of its size, whatever cut it, is never left
    // under its own name: what was written is kept under its marked name.
    const bool cameOutShort = outcome == WriteOutcome::ReadFailed || outcome == WriteOutcome::Stopped ||
                              outcome == WriteOutcome::Skipped ||
                              (outcome == WriteOutcome::Written && written_ < request_.size);
    if (cameOutShort && !session_.quietMode) {
        if (written_ == 0) {
            // Nothing of it came out: no empty file stands for it.
            file_->discard();
            discarded_ = true;
        } else {
            setApart(target);
        }
        if (writtenPath) *writtenPath = keptPath_;
    }
    if (outcome == WriteOutcome::Written && request_.cutAtVolumeEnd) {
        session_.filesCutAtVolumeEnd += 1;
    } else if (outcome == WriteOutcome::Written && written_ >= request_.size) {
        session_.filesWritten += 1;
    }
    if (outcome == WriteOutcome::Skipped || outcome == WriteOutcome::Stopped)
        session_.addSkipped(setApart_ && !keptPath_.empty() ? keptPath_ : target);
    recordOutcome(outcome, data, target);
    return outcome;
}

}  // namespace

WriteOutcome writeRecoveredFile(SaveSession& session, SavePrompts& prompts, const fs::Volume& source,
                                const WriteRequest& request, const fs::FileData& data, std::string* writtenPath) {
    FileWrite write(session, prompts, source, request);
    const WriteOutcome outcome = write.run(data, writtenPath);
    // Counts skipped and stopped files as well, so filesDone can exceed the written and failed
    // files together.
    session.filesDone += 1;
    if (outcome == WriteOutcome::Failed || outcome == WriteOutcome::ReadFailed) session.filesFailed += 1;
    return outcome;
}

}  // namespace salvage::save
