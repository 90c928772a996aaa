#pragma once
// The scanning log's file ends: a sink that creates (or empties) a file and a
// source that reads one, both unbuffered below the archive's own buffer.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "scanlog/archive_reader.h"
#include "scanlog/archive_writer.h"

namespace salvage::scanlog {

class FileSink : public ArchiveSink {
public:
    FileSink() = default;
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Creates the file, or empties an existing one. False when it cannot.
    bool open(const std::string& path);
    bool write(std::span<const std::uint8_t> bytes) override;
    // Closes the file; false when the last data could not be written out.
    bool close();
    std::string errorText() const override { return error_; }

private:
    void noteError(int code);

    std::FILE* file_ = nullptr;
    std::string error_;
};

class FileSource : public ArchiveSource {
public:
    FileSource() = default;
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    bool open(const std::string& path);
    void close();
    std::size_t read(std::span<std::uint8_t> out) override;
    std::optional<std::uint64_t> remaining() const override;
    bool failed() const override { return failed_; }

private:
    std::FILE* file_ = nullptr;
    std::optional<std::uint64_t> size_;
    std::uint64_t position_ = 0;
    bool failed_ = false;
};

}  // namespace salvage::scanlog
