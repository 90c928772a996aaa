#pragma once
// The questions the save engine asks while it runs. The desktop program
// answers them with its dialogs, the command line from its options, tests
// with scripted answers. Every call comes from the saving worker and blocks
// it until answered.

#include <cstdint>
#include <string>

namespace salvage::save {

struct ConflictReply {
    enum class Choice { Rename, Overwrite, Skip, Cancel };
    Choice choice = Choice::Skip;
    bool applyToAll = false;
    std::string newPath;  // the "New File" path as the user left it (Rename)
};

struct LongPathReply {
    enum class Choice { Ignore, Browse };
    Choice choice = Choice::Ignore;
    bool applyToAll = false;
    std::string folder;  // the browsed folder (Browse)
};

enum class ReadFailureReply { Skip, Stop };

class SavePrompts {
public:
    virtual ~SavePrompts() = default;
    // A file of `existingPath` exists; `proposedPath` is the first free rename.
    virtual ConflictReply askNameConflict(const std::string& existingPath, const std::string& proposedPath) = 0;
    // The destination `path` is too long for the file system.
    virtual LongPathReply askLongPath(const std::string& path) = 0;
    // A sector of the file's data could not be read at `sector`; the file
    // keeps what was written. Skip goes on with the next file.
    virtual ReadFailureReply askReadFailure(const std::string& path, std::uint64_t sector) = 0;
    // A message box ("Message" caption).
    virtual void showMessage(const std::string& text) = 0;
    // The completion question with the completion message `text`; true
    // opens the destination.
    virtual bool confirmSaved(const std::string& text) = 0;
};

// Answers every question without asking: conflicts by a fixed answer
// (applied to all), long paths ignored, failed reads skipped, messages kept.
class FixedPrompts : public SavePrompts {
public:
    explicit FixedPrompts(ConflictReply::Choice conflict = ConflictReply::Choice::Rename) : conflict_(conflict) {}

    ConflictReply askNameConflict(const std::string&, const std::string& proposedPath) override {
        return ConflictReply{conflict_, true, proposedPath};
    }
    LongPathReply askLongPath(const std::string&) override {
        return LongPathReply{LongPathReply::Choice::Ignore, true, {}};
    }
    ReadFailureReply askReadFailure(const std::string&, std::uint64_t) override { return ReadFailureReply::Skip; }
    void showMessage(const std::string& text) override { lastMessage = text; }
    bool confirmSaved(const std::string&) override { return false; }

    std::string lastMessage;

private:
    ConflictReply::Choice conflict_;
};

}  // namespace salvage::save
