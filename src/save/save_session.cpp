/*
 * Resets and guards the state that the saving worker shares with a progress view. The strings and
 * lists behind textMutex_ are changed under the lock and handed out as copies, so a caller can
 * keep a result while the worker goes on. The ledger locks itself, and the atomics need no lock.
 * Each call is consistent by itself, but two calls in a row may straddle a change.
 */
#include "save/save_session.h"

namespace salvage::save {

// The fields are cleared one by one, so a view that polls meanwhile can see old and new values
// mixed. quietMode and damageCheck keep their values, as do the destination and the source.
void SaveSession::reset() {
    stopRequested = false;
    skipCurrentFile = false;
    conflictAnswer = answer::Overwrite;
    conflictPath.clear();
    longPathDecided = false;
    ignoreLongPaths = false;
    redirectFolder.clear();
    filesTotal = 0;
    foldersTotal = 0;
    filesDone = 0;
    foldersDone = 0;
    invalidEntries = 0;
    rootFilesDone = false;
    finished = false;
    filesFailed = 0;
    filesWritten = 0;
    destinationFull = false;
    abandoned = false;
    bytesTotal = 0;
    filesOverwritten = 0;
    filesCutAtVolumeEnd = 0;
    currentWritten = 0;
    currentSize = 0;
    bytesWritten = 0;
    // The ledger takes its own mutex, and is cleared before textMutex_ is locked so that the two
    // are never held together here.
    ledger.clear();
    std::lock_guard lock(textMutex_);
    created_.clear();
    currentName_.clear();
    currentPath_.clear();
    skipped_.clear();
    errors_.clear();
    cut_.clear();
}

void SaveSession::abandon(const std::string& detail) {
    // The error is stored before the flag is raised, so completionText(), which tests the flag
    // first, finds an error to show.
    addError(Error{ErrorKind::Unexpected, kNoSector, "the save stopped on an unexpected error: " + detail});
    abandoned = true;
    stopRequested = true;
}

void SaveSession::addCut(const std::string& originalPath, const std::string& keptPath) {
    std::lock_guard lock(textMutex_);
    cut_.push_back({originalPath, keptPath});
}

std::vector<SaveSession::CutFile> SaveSession::cutFiles() const {
    std::lock_guard lock(textMutex_);
    return cut_;
}

void SaveSession::setCurrent(const std::string& name, const std::string& path) {
    // Name and path change together, but currentName() and currentPath() lock separately and may
    // return halves of two different files.
    std::lock_guard lock(textMutex_);
    currentName_ = name;
    currentPath_ = path;
}

std::string SaveSession::currentName() const {
    std::lock_guard lock(textMutex_);
    return currentName_;
}

std::string SaveSession::currentPath() const {
    std::lock_guard lock(textMutex_);
    return currentPath_;
}

void SaveSession::noteCreated(const std::string& path) {
    std::lock_guard lock(textMutex_);
    created_.insert(path);
}

bool SaveSession::createdThisSave(const std::string& path) const {
    std::lock_guard lock(textMutex_);
    // Paths match by exact spelling, so a different case or an extra slash counts as another path.
    return created_.contains(path);
}

void SaveSession::forgetCreated() {
    std::lock_guard lock(textMutex_);
    created_.clear();
}

void SaveSession::addSkipped(const std::string& path) {
    std::lock_guard lock(textMutex_);
    skipped_.push_back(path);
}

void SaveSession::addError(Error error) {
    std::lock_guard lock(textMutex_);
    errors_.push_back(std::move(error));
}

std::vector<std::string> SaveSession::skipped() const {
    std::lock_guard lock(textMutex_);
    return skipped_;
}

std::vector<Error> SaveSession::errors() const {
    std::lock_guard lock(textMutex_);
    return errors_;
}

}  // namespace salvage::save
