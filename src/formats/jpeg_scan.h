#pragma once
// A walker of a sequential JPEG's entropy-coded data that says exactly where
// it stops making sense. It reads the header segments up to the first SOS
// (frame, Huffman tables, restart interval), then decodes every Huffman code
// of the scan and counts the MCUs, without any pixel work. The data breaks
// where a code is not in its table, a coefficient run leaves its block, a
// marker stands inside an MCU or a restart marker comes out of turn; it is
// whole when the image's last MCU is followed by the end marker.
//
// Its state at the start of every MCU is plain data: a walk can be taken up
// again from a saved state over another stream whose bytes up to the state's
// offset are the same, which is what trying a continuation of a broken file
// needs. Only single-scan sequential Huffman images (all components in one
// scan, 8-bit samples: what cameras and most encoders write) are walked;
// others are left to the library decoder.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "formats/byte_source.h"

namespace salvage::formats {

// One Huffman table in the canonical form of ITU-T T.81's
// decoding procedure, with a lookup of the codes of up to 8 bits.
struct JpegHuffmanTable {
    bool present = false;
    std::array<std::int32_t, 18> maxCode{};  // largest code of each length, -1 when none
    std::array<std::int32_t, 17> valueIndex{};
    std::array<std::int32_t, 17> minCode{};
    std::array<std::uint8_t, 256> values{};
    std::array<std::uint8_t, 256> lookupLength{};  // 0: longer than 8 bits, or no code
    std::array<std::uint8_t, 256> lookupValue{};
};

// What the header segments say about the scan.
struct JpegScanLayout {
    std::uint64_t scanStart = 0;  // first byte of the entropy-coded data
    std::uint64_t totalMcus = 0;
    std::uint32_t restartInterval = 0;  // MCUs between restart markers, 0: none
    std::uint32_t mcusPerRow = 0;
    // The blocks of one MCU in order: the component (its DC predictor) and
    // its tables.
    struct Block {
        std::uint8_t component = 0;
        std::uint8_t dcTable = 0;
        std::uint8_t acTable = 0;
    };
    std::vector<Block> blocks;
    std::array<JpegHuffmanTable, 4> dc{};
    std::array<JpegHuffmanTable, 4> ac{};
};

enum class JpegLayoutResult {
    Walkable,   // a single-scan sequential Huffman image: `layout` is filled
    NotWalked,  // progressive, arithmetic, 12-bit, several scans, lossless: a valid image this walker leaves alone
    Broken,     // the header segments are damaged or cut short before the scan
};

// Reads the segments from SOI to the first SOS of the bytes of `source`
// (offset 0: the SOI), never past `limit`.
JpegLayoutResult readJpegScanLayout(ByteSource& source, std::uint64_t limit, JpegScanLayout& layout);

// Where a walk stands at the start of an MCU.
struct JpegScanState {
    std::uint64_t mcu = 0;
    std::uint64_t offset = 0;  // next byte of the stream to take into the bit buffer
    std::uint64_t bits = 0;    // bits taken from the bytes before `offset`, not yet used
    std::uint32_t bitCount = 0;
    std::array<std::int32_t, 4> dcPredictor{};
    std::uint8_t nextRestart = 0;
    bool atMarker = false;  // a marker starts at `offset`: no data bytes follow it
};

enum class JpegWalk {
    Running,   // the walk reached the offset it was asked to stop at
    Complete,  // every MCU decoded and the end marker follows: `end()` is the file's length
    Broken,    // the data breaks: `brokeAt()` is the offset of the byte where it was seen
    Ended,     // the stream ended (its limit, or a short read) before the image did
};

class JpegScanWalker {
public:
    // Walks the scan of `layout` over `source`, never reading at or past
    // `limit`. `keepHistory`: remember the state at the first MCU start of
    // each 512 bytes, for stateBefore().
    // `windowBytes`: how much of the source one read takes.
    JpegScanWalker(const JpegScanLayout& layout, ByteSource& source, std::uint64_t limit, bool keepHistory,
                   std::size_t windowBytes = 64 * 1024);

    // Starts from the scan's first byte, or from a saved state.
    void start();
    void resume(const JpegScanState& state);

    // Walks on until the state's offset reaches `until` at an MCU start, or
    // the walk ends.
    JpegWalk walk(std::uint64_t until);

    const JpegScanState& state() const { return state_; }
    std::uint64_t brokeAt() const { return brokeAt_; }
    std::uint64_t end() const { return end_; }
    // The last state kept whose offset is at most `offset` (keepHistory; the
    // last state of every 512 bytes is kept, so `offset` is a multiple of
    // 512).
    std::optional<JpegScanState> stateBefore(std::uint64_t offset) const;
    // The last state kept at or before MCU `mcu`, else the earliest kept.
    std::optional<JpegScanState> stateAtMcu(std::uint64_t mcu) const;
    // Every MCU walked from now on appends the DC value of its first block
    // to `log` (nullptr: none).
    void logDc(std::vector<std::int32_t>* log) { dcLog_ = log; }

private:
    bool fill(std::uint32_t count);
    int decode(const JpegHuffmanTable& table);
    bool receive(std::uint32_t count, std::int32_t& value);
    bool decodeBlock(const JpegScanLayout::Block& block);
    bool restart();
    JpegWalk finish();
    std::optional<std::uint8_t> byteAt(std::uint64_t offset);
    JpegWalk broken(std::uint64_t at);
    void remember();

    const JpegScanLayout& layout_;
    ByteSource& source_;
    std::uint64_t limit_;
    bool keepHistory_;
    JpegScanState state_;
    bool sourceEnded_ = false;
    std::uint64_t brokeAt_ = 0;
    std::uint64_t end_ = 0;
    std::unique_ptr<std::uint8_t[]> window_;  // not cleared: only what was read is used
    std::size_t windowCapacity_ = 0;
    std::uint64_t windowStart_ = 0;
    std::size_t windowSize_ = 0;
    std::deque<JpegScanState> history_;
    std::vector<std::int32_t>* dcLog_ = nullptr;
};

}  // namespace salvage::formats
