#pragma once
// Writes the values of a scanning log: the value-and-text layout of the
// archive the log format was defined with (little-endian numbers; texts as
// 0xFF 0xFFFE, a length in one of three forms, UTF-16LE characters; lines
// ended by CR LF). Everything goes through one 4096-byte buffer. A failed
// sink write makes the writer fail for good; later values are dropped.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace salvage::scanlog {

// Where the writer's full buffers go.
class ArchiveSink {
public:
    virtual ~ArchiveSink() = default;
    // Writes all of `bytes`; false on failure.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    // The failure's own text (empty when none).
    virtual std::string errorText() const { return {}; }
};

class MemorySink : public ArchiveSink {
public:
    bool write(std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> bytes;
};

class ArchiveWriter {
public:
    static constexpr std::size_t kBufferSize = 4096;

    explicit ArchiveWriter(ArchiveSink& sink) : sink_(sink) {}
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    void writeQ64(std::uint64_t value);
    void writeD32(std::uint32_t value);
    void writeW16(std::uint16_t value);
    // A text, stored as UTF-16 with the shortest length form that fits.
    void writeStr(std::string_view utf8);
    // A text followed by CR LF, without length.
    void writeLine(std::string_view utf8);

    // Hands the buffered bytes to the sink; false when any write failed.
    bool flush();
    bool ok() const { return !failed_; }
    std::string errorText() const { return sink_.errorText(); }

private:
    void put8(std::uint8_t value);
    void put16(std::uint16_t value);
    void putUnits(std::string_view utf8);
    void room(std::size_t bytes);

    ArchiveSink& sink_;
    std::array<std::uint8_t, kBufferSize> buffer_{};
    std::size_t used_ = 0;
    bool failed_ = false;
};

}  // namespace salvage::scanlog
