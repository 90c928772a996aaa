#pragma once
// A file the program makes in the destination: a recovered, carved or
// temporary copy. It is always a new file: creation fails when anything is
// at the name already, and a link at the name is never followed, so a save
// can never write through a link into some other file. A file stays only
// when it was committed or moved (a file cut short is moved to a name that
// says it is not whole); one the object drops without either is removed.
//
// Errors are errno values (ENOSPC, EEXIST, ...): the save code tells a full
// destination from a refused name by them. An implementation for another
// system maps its own codes to these.
//
// The system behind it lives in one folder below platform/ (posix/ now).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "common/file_time.h"

namespace salvage::platform {

struct OutputFileOptions {
    // Permission bits of the new file, before the process's umask, where the
    // system has them.
    std::uint32_t permissions = 0666;
};

// The times a written file takes.
struct FileTimes {
    TimeInstant accessed;
    TimeInstant modified;
};

class OutputFile {
public:
    // Creates `path` for writing. nullptr with `error` set when it cannot:
    // EEXIST when a file, folder or link (also a dangling one) is at the
    // name, ENOENT when its folder is missing, ENOSPC, EACCES, ...
    static std::unique_ptr<OutputFile> create(const std::string& path, int& error,
                                              const OutputFileOptions& options = {});

    // A file neither committed nor moved is closed and removed.
    virtual ~OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends all `length` bytes: 0, or the error that stopped it (a
    // system that accepts no more bytes without saying why gives ENOSPC).
    virtual int write(const void* data, std::size_t length) = 0;
    // Makes what was written durable on the medium: 0 or the error.
    virtual int sync() = 0;
    // Sets the access and modification times, open or committed: 0 or the
    // error.
    virtual int setTimes(const FileTimes& times) = 0;

    // Closes the file and keeps it under its name: 0, or the error of the
    // close (what was written may then be incomplete: the caller may still
    // move the file aside or discard it). A file kept short of its size is
    // the caller's to report as such. Writes are refused afterwards.
    virtual int commit() = 0;
    // Moves the file, open or committed, to `newPath` unless something is at
    // that name: 0, or the error (EEXIST when the name is taken). A file
    // moved stays where it was moved to when the object goes.
    virtual int moveTo(const std::string& newPath) = 0;
    // Closes the file if it is open and removes it.
    virtual void discard() = 0;

    // Where the file is now: its name when created, or where it was moved.
    virtual const std::string& path() const = 0;

protected:
    OutputFile() = default;
};

}  // namespace salvage::platform
