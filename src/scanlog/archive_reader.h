#pragma once
// Reads the values of a scanning log (the layout of archive_writer.h)
// through one 4096-byte buffer. Every read checks what is left: a value that
// runs past the end of the data, a text length larger than the data left, or
// a failing source makes the reader fail for good, and every later read
// answers false. Nothing read from the file decides an allocation up front;
// texts grow only with characters actually read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace salvage::scanlog {

// Where the reader's bytes come from.
class ArchiveSource {
public:
    virtual ~ArchiveSource() = default;
    // Reads up to `out.size()` bytes; 0 at the end of the data or on failure.
    virtual std::size_t read(std::span<std::uint8_t> out) = 0;
    // Bytes not yet read, when the source knows.
    virtual std::optional<std::uint64_t> remaining() const { return std::nullopt; }
    virtual bool failed() const { return false; }
};

class MemorySource : public ArchiveSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::span<std::uint8_t> out) override;
    std::optional<std::uint64_t> remaining() const override { return bytes_.size() - pos_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

class ArchiveReader {
public:
    static constexpr std::size_t kBufferSize = 4096;

    explicit ArchiveReader(ArchiveSource& source) : source_(source) {}
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    bool readQ64(std::uint64_t& value);
    bool readD32(std::uint32_t& value);
    bool readW16(std::uint16_t& value);
    // A text in the UTF-16 form or the 8-bit form (bytes taken as
    // Latin-1 characters), as UTF-8.
    bool readStr(std::string& utf8);
    // Characters up to CR LF, without the line end. A line that the data
    // ends before its LF fails.
    bool readLine(std::string& utf8);

    bool ok() const { return !failed_; }
    // True when every byte has been read (and nothing failed).
    bool atEnd();

private:
    bool fail();
    // Makes at least `bytes` (at most the buffer size) available; false at
    // the end of the data.
    bool fill(std::size_t bytes);
    bool take(std::uint8_t* out, std::size_t bytes);
    bool readLength(std::uint32_t& length, bool& wide);
    bool lengthFits(std::uint64_t bytes);

    ArchiveSource& source_;
    std::array<std::uint8_t, kBufferSize> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool failed_ = false;
};

}  // namespace salvage::scanlog
