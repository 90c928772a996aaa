/*
 * Turns a JPEG's header segments into a scan layout, then steps through the scan code by code to
 * find where the data stops making sense. A walk needs a Walkable layout and a start() or resume()
 * before walk(), which takes one MCU per round: save the state, pass a restart marker if one is
 * due, decode the blocks. The steps share one state, which holds the bit buffer, the DC predictors
 * and the MCU count. A step that fails returns false, and broken() turns that into Ended when the
 * stream ran out, else into Broken.
 */
#include "formats/jpeg_scan.h"

#include <algorithm>

namespace salvage::formats {

namespace {

constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kDri = 0xDD;
constexpr std::uint8_t kSof0 = 0xC0;  // baseline
constexpr std::uint8_t kSof1 = 0xC1;  // extended sequential, Huffman
constexpr std::uint8_t kDac = 0xCC;
// States kept for stateBefore(): one per 512 bytes, so 512 KiB back.
constexpr std::size_t kHistoryStates = 1024;
// The most blocks one MCU may hold (the standard's limit).
constexpr std::size_t kMaxBlocksPerMcu = 10;
// A quantised DC coefficient of 8-bit samples lies within this; a
// predictor that leaves it has followed data that is not this image's.
constexpr std::int32_t kMaxDc = 2047;

// C4, C8 and CC lie among the frame header codes but do not start a frame.
bool isSof(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != kDht && m != 0xC8 && m != kDac; }
// SOS (DA) is left out, so the caller tests for it separately. RSTn carry no length, and the
// segment loop would take the two bytes after one for a length.
bool isSegmentMarker(std::uint8_t m) { return (m >= 0xC0 && m <= 0xCF) || (m >= 0xDB && m <= 0xFE); }

// Builds the decoding tables from the 16 code counts and the values
// (ITU-T T.81, Annex C and F.2.2.3); false when the counts do not
// describe a prefix code.
bool buildTable(const std::uint8_t* counts, const std::uint8_t* values, std::size_t total, JpegHuffmanTable& t) {
    // A table may be defined again under the same id, so entries of the old one must not survive.
    // The caller has checked that total fits the 256 values.
    t = JpegHuffmanTable{};
    std::copy(values, values + total, t.values.begin());
    std::int32_t code = 0;
    std::int32_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int n = counts[length - 1];
        t.valueIndex[length] = index;
        t.minCode[length] = code;
        if (n == 0) {
            t.maxCode[length] = -1;
        } else {
            // There are only 2^length codes of a length: three codes of length 1 give 0 + 3 > 2
            // and fail. This also keeps the lookup indices below 256.
            if (code + n > (1 << length)) return false;
            for (int i = 0; i < n; ++i) {
                if (length <= 8) {
                    // Every byte that begins with the code gets its entry. Code 101 of length 3
                    // has shift 5 and first 160, so it fills 160 to 191.
                    const int shift = 8 - length;
                    const int first = (code + i) << shift;
                    for (int k = 0; k < (1 << shift); ++k) {
                        t.lookupLength[static_cast<std::size_t>(first + k)] = static_cast<std::uint8_t>(length);
                        t.lookupValue[static_cast<std::size_t>(first + k)] = values[index + i];
                    }
                }
            }
            code += n;
            index += n;
            t.maxCode[length] = code - 1;
        }
        // The next length starts from the code after the last one, with a zero bit appended: after
        // 00 and 01, code is 2 and the first code of length 3 is 100.
        code <<= 1;
    }
    t.maxCode[17] = 0x7FFFFFFF;
    t.present = true;
    return true;
}

// The DHT segment's payload: any number of tables.
bool readTables(std::span<const std::uint8_t> p, JpegScanLayout& layout) {
    std::size_t at = 0;
    while (at < p.size()) {
        // One byte of class and id plus 16 counts stand before the values.
        if (p.size() - at < 17) return false;
        const std::uint8_t classAndId = p[at];
        const std::uint8_t tableClass = classAndId >> 4;
        const std::uint8_t id = classAndId & 0x0F;
        if (tableClass > 1 || id > 3) return false;
        std::size_t total = 0;
        for (std::size_t i = 0; i < 16; ++i) total += p[at + 1 + i];
        // The size check above keeps this subtraction from wrapping.
        if (total > 256 || p.size() - at - 17 < total) return false;
        JpegHuffmanTable& t = tableClass == 0 ? layout.dc[id] : layout.ac[id];
        if (!buildTable(p.data() + at + 1, p.data() + at + 17, total, t)) return false;
        at += 17 + total;
    }
    return true;
}

// Kept only until the SOS, where the sampling factors decide the blocks of an MCU.
struct Frame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    struct Component {
        std::uint8_t id = 0;
        std::uint8_t h = 1;
        std::uint8_t v = 1;
    };
    std::vector<Component> components;
};

}  // namespace

// Goes from segment to segment by their lengths and returns at the first SOS. Tables and the
// restart interval go into layout as they are met, so it may be partly filled when the result is
// not Walkable.
JpegLayoutResult readJpegScanLayout(ByteSource& source, std::uint64_t limit, JpegScanLayout& layout) {
    layout = JpegScanLayout{};
    ByteReader r(source, limit);
    if (!r.matches(0, "\xFF\xD8")) return JpegLayoutResult::Broken;
    std::uint64_t pos = 2;
    std::optional<Frame> frame;
    for (;;) {
        // A marker: 0xFF, fill bytes 0xFF, its code.
        const auto ff = r.u8(pos);
        if (!ff || *ff != 0xFF) return JpegLayoutResult::Broken;
        std::uint64_t at = pos + 1;
        std::optional<std::uint8_t> code = r.u8(at);
        while (code && *code == 0xFF) code = r.u8(++at);
        if (!code || *code == kSoi || *code == kEoi || (!isSegmentMarker(*code) && *code != kSos))
            return JpegLayoutResult::Broken;
        const std::uint8_t m = *code;
        const auto length = r.be16(at + 1);
        if (!length || *length < 2) return JpegLayoutResult::Broken;
        // The length counts its own two bytes but not the marker. With the code at offset 3 and a
        // length of 16, the payload is the 14 bytes from 6 and the next marker is due at 20.
        const std::uint64_t next = at + 1 + *length;
        const std::span<const std::uint8_t> payload = r.bytes(at + 3, *length - 2u);
        if (payload.size() != *length - 2u) return JpegLayoutResult::Broken;
        if (isSof(m)) {
            if (frame) return JpegLayoutResult::Broken;
            if (m != kSof0 && m != kSof1) return JpegLayoutResult::NotWalked;
            if (payload.size() < 6) return JpegLayoutResult::Broken;
            if (payload[0] != 8) return JpegLayoutResult::NotWalked;
            Frame f;
            f.height = loadBe16(payload.data() + 1);
            f.width = loadBe16(payload.data() + 3);
            // Six fixed bytes, then three for each component. The limit of 4 matches the four DC
            // predictors of a state.
            const std::size_t n = payload[5];
            if (n == 0 || n > 4 || payload.size() < 6 + 3 * n || f.width == 0) return JpegLayoutResult::Broken;
            // Height 0: the lines are counted in a DNL marker after the scan.
            if (f.height == 0) return JpegLayoutResult::NotWalked;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t* c = payload.data() + 6 + 3 * i;
                Frame::Component comp{c[0], static_cast<std::uint8_t>(c[1] >> 4), static_cast<std::uint8_t>(c[1] & 15)};
                if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) return JpegLayoutResult::Broken;
                f.components.push_back(comp);
            }
            frame = std::move(f);
        } else if (m == kDac) {
            return JpegLayoutResult::NotWalked;
        } else if (m == kDht) {
            if (!readTables(payload, layout)) return JpegLayoutResult::Broken;
        } else if (m == kDri) {
            if (payload.size() < 2) return JpegLayoutResult::Broken;
            layout.restartInterval = loadBe16(payload.data());
        } else if (m == kSos) {
            if (!frame || payload.empty()) return JpegLayoutResult::Broken;
            const std::size_t n = payload[0];
            if (n == 0 || n > 4 || payload.size() < 1 + 2 * n + 3) return JpegLayoutResult::Broken;
            const std::uint8_t* tail = payload.data() + 1 + 2 * n;
            // A sequential scan covers coefficients 0 to 63 at full precision; other values do not
            // fit the SOF0 or SOF1 accepted above.
            if (tail[0] != 0 || tail[1] != 63 || tail[2] != 0) return JpegLayoutResult::Broken;
            // Several scans (one per component) is valid, but not walked.
            if (n != frame->components.size()) return JpegLayoutResult::NotWalked;
            std::uint32_t hMax = 1;
            std::uint32_t vMax = 1;
            for (const auto& c : frame->components) {
                hMax = std::max<std::uint32_t>(hMax, c.h);
                vMax = std::max<std::uint32_t>(vMax, c.v);
            }
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint8_t id = payload[1 + 2 * i];
                const std::uint8_t dcId = payload[2 + 2 * i] >> 4;
                const std::uint8_t acId = payload[2 + 2 * i] & 15;
                // The scan must name the components in the frame's order, so i serves as index
                // into both and as the predictor's number. Table ids above 3 would index past the
                // four tables.
                if (id != frame->components[i].id || dcId > 3 || acId > 3) return JpegLayoutResult::Broken;
                if (!layout.dc[dcId].present || !layout.ac[acId].present) return JpegLayoutResult::Broken;
                // One component alone is not interleaved: one block an MCU.
                const std::uint32_t blocks = n == 1 ? 1 : frame->components[i].h * frame->components[i].v;
                // All blocks of one component come before those of the next: factors 2x2, 1x1 and
                // 1x1 give four blocks of component 0, then one each of 1 and 2, six in all.
                for (std::uint32_t b = 0; b < blocks; ++b)
                    layout.blocks.push_back({static_cast<std::uint8_t>(i), dcId, acId});
            }
            if (layout.blocks.size() > kMaxBlocksPerMcu) return JpegLayoutResult::Broken;
            const std::uint32_t mcuWidth = n == 1 ? 8 : 8 * hMax;
            const std::uint32_t mcuHeight = n == 1 ? 8 : 8 * vMax;
            // Partial MCUs at the right and bottom edges are coded in full, so both divisions
            // round up: width 100 with MCUs of 16 gives 115 / 16 = 7.
            layout.mcusPerRow = (frame->width + mcuWidth - 1) / mcuWidth;
            layout.totalMcus = std::uint64_t{layout.mcusPerRow} * ((frame->height + mcuHeight - 1) / mcuHeight);
            layout.scanStart = next;
            if (!r.within(next, 0)) return JpegLayoutResult::Broken;
            return JpegLayoutResult::Walkable;
        }
        pos = next;
        if (!r.within(pos, 0)) return JpegLayoutResult::Broken;
    }
}

// Layout and source are held by reference and must outlive the walker. The window has at least 16
// bytes because fill() looks at a byte and the one after it together.
JpegScanWalker::JpegScanWalker(const JpegScanLayout& layout, ByteSource& source, std::uint64_t limit, bool keepHistory,
                               std::size_t windowBytes)
    : layout_(layout),
      source_(source),
      limit_(limit),
      keepHistory_(keepHistory),
      window_(new std::uint8_t[std::max<std::size_t>(windowBytes, 16)]),
      windowCapacity_(std::max<std::size_t>(windowBytes, 16)) {}

void JpegScanWalker::start() {
    JpegScanState s;
    s.offset = layout_.scanStart;
    resume(s);
}

// Drops the outcome and history of the walk before, so stateBefore() and stateAtMcu() answer from
// this walk alone. The window stays, as the source is the same, and so does the DC log.
void JpegScanWalker::resume(const JpegScanState& state) {
    state_ = state;
    sourceEnded_ = false;
    brokeAt_ = 0;
    end_ = 0;
    history_.clear();
}

// Serves bytes from a window that is read anew, starting at offset, whenever offset lies outside
// it. No value means the limit was reached or the read gave nothing.
std::optional<std::uint8_t> JpegScanWalker::byteAt(std::uint64_t offset) {
    if (offset >= limit_) return std::nullopt;
    if (offset < windowStart_ || offset - windowStart_ >= windowSize_) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(windowCapacity_, limit_ - offset));
        windowStart_ = offset;
        windowSize_ = std::min(source_.read(offset, window_.get(), want), want);
        if (windowSize_ == 0) return std::nullopt;
    }
    return window_[static_cast<std::size_t>(offset - windowStart_)];
}

// Takes bytes into the bit buffer until it holds `count` bits; false at a
// marker (no data byte follows it) or at the end of the stream.
[[gnu::always_inline]] inline bool JpegScanWalker::fill(std::uint32_t count) {
    JpegScanState& s = state_;
    // atMarker stays set until restart() has passed the marker, so no later call takes marker
    // bytes for data. With counts of at most 32, the buffer holds no more than 39 bits.
    while (s.bitCount < count) {
        if (s.atMarker) return false;
        // Most bytes lie in the window with the one after them.
        const std::uint64_t within = s.offset - windowStart_;
        // The first test matters because within wraps when the offset lies before the window.
        if (s.offset >= windowStart_ && within + 1 < windowSize_) {
            const std::uint8_t b = window_[within];
            if (b == 0xFF) {
                if (window_[within + 1] != 0x00) {
                    s.atMarker = true;
                    return false;
                }
                s.offset += 2;  // a stuffed zero: the data byte 0xFF
            } else {
                ++s.offset;
            }
            s.bits = (s.bits << 8) | b;
            s.bitCount += 8;
            continue;
        }
        // Near the window's end byteAt() moves the window on, which is why the byte is looked at
        // through its copy from here on.
        const auto b = byteAt(s.offset);
        if (!b) {
            sourceEnded_ = true;
            return false;
        }
        if (*b == 0xFF) {
            const auto after = byteAt(s.offset + 1);
            // An FF as the last byte could be data or a marker, so it counts as the end of the
            // stream and is not consumed.
            if (!after) {
                sourceEnded_ = true;
                return false;
            }
            if (*after != 0x00) {
                s.atMarker = true;
                return false;
            }
            s.offset += 2;
        } else {
            ++s.offset;
        }
        s.bits = (s.bits << 8) | *b;
        s.bitCount += 8;
    }
    return true;
}

// The next Huffman code's value; -1 for a code not in the table, -2 when
// the data ends first.
[[gnu::always_inline]] inline int JpegScanWalker::decode(const JpegHuffmanTable& t) {
    JpegScanState& s = state_;
    // A code and the bits of the value after it in one go, while they last.
    if (s.bitCount < 16) fill(32);
    // A failed fill() above is no error yet: before a marker fewer than 16 bits may remain and
    // still hold whole codes.
    if (s.bitCount >= 8) {
        const auto peek = static_cast<std::size_t>((s.bits >> (s.bitCount - 8)) & 0xFF);
        if (const std::uint8_t length = t.lookupLength[peek]; length != 0) {
            s.bitCount -= length;
            // Clears the used bits, so that bits holds just the bitCount bits still to come.
            s.bits &= (std::uint64_t{1} << s.bitCount) - 1;
            return t.lookupValue[peek];
        }
    }
    // Reached for codes longer than 8 bits or with fewer than 8 bits left. In canonical order a
    // prefix above maxCode belongs to a longer code. With codes 00, 01 and 100, the bits 100 fail
    // as 1 > -1 and 2 > 1, then match at length 3 and give values[2 + 4 - 4].
    for (std::uint32_t length = 1; length <= 16; ++length) {
        if (s.bitCount < length) return -2;
        const auto code = static_cast<std::int32_t>((s.bits >> (s.bitCount - length)) & ((1u << length) - 1));
        if (code <= t.maxCode[length]) {
            s.bitCount -= length;
            s.bits &= (std::uint64_t{1} << s.bitCount) - 1;
            return t.values[static_cast<std::size_t>(t.valueIndex[length] + code - t.minCode[length]) & 0xFF];
        }
    }
    return -1;
}

// Reads count bits as a signed value, where a leading 0 bit marks a negative one. With count 3,
// 101 gives 5 and 010 gives 2 - 7 = -5; count 0 takes no bits and gives 0.
[[gnu::always_inline]] inline bool JpegScanWalker::receive(std::uint32_t count, std::int32_t& value) {
    JpegScanState& s = state_;
    value = 0;
    if (count == 0) return true;
    if (s.bitCount < count && !fill(count)) return false;
    auto v = static_cast<std::int32_t>((s.bits >> (s.bitCount - count)) & ((1u << count) - 1));
    s.bitCount -= count;
    s.bits &= (std::uint64_t{1} << s.bitCount) - 1;
    if (v < (1 << (count - 1))) v -= (1 << count) - 1;
    value = v;
    return true;
}

// Reads the DC difference, then the AC codes up to coefficient 63 or an end of block. AC values
// are dropped, but their bits must be consumed to stay in step with the next code.
bool JpegScanWalker::decodeBlock(const JpegScanLayout::Block& block) {
    const int category = decode(layout_.dc[block.dcTable]);
    if (category < 0 || category > 11) return false;
    std::int32_t diff = 0;
    if (!receive(static_cast<std::uint32_t>(category), diff)) return false;
    std::int32_t& dc = state_.dcPredictor[block.component];
    dc += diff;
    if (dc > kMaxDc || dc < -kMaxDc) return false;
    const JpegHuffmanTable& ac = layout_.ac[block.acTable];
    for (int k = 1; k < 64;) {
        const int rs = decode(ac);
        if (rs < 0) return false;
        // The high half counts the zeros skipped, the low half the bits of the value. At k = 1,
        // 0x35 skips three zeros, reads 5 bits for coefficient 4 and leaves k at 5.
        const int run = rs >> 4;
        const int size = rs & 15;
        if (size == 0) {
            if (run == 0) break;          // end of block
            if (run != 15) return false;  // no such code in a sequential scan
            k += 16;
            if (k > 63) return false;  // sixteen zeros with nothing after them
            continue;
        }
        k += run;
        if (k > 63 || size > 10) return false;
        std::int32_t ignored = 0;
        if (!receive(static_cast<std::uint32_t>(size), ignored)) return false;
        ++k;
    }
    return true;
}

// A stream that ran out takes precedence. fill() reads ahead, so the flag can be set while a few
// unused bits are still in the buffer.
JpegWalk JpegScanWalker::broken(std::uint64_t at) {
    if (sourceEnded_) return JpegWalk::Ended;
    brokeAt_ = at;
    return JpegWalk::Broken;
}

// States are copied for every MCU: keep them small.
static_assert(sizeof(JpegScanState) <= 64);

// At a restart point what is left in the bit buffer is the last byte's
// padding, and the restart marker due comes next.
bool JpegScanWalker::restart() {
    JpegScanState& s = state_;
    if (s.bitCount >= 8) return false;  // data where the marker should be
    // Asks for one byte more than is held. Getting it means data stands where the marker belongs;
    // failing without atMarker means the stream ended.
    if (!s.atMarker && (fill(s.bitCount + 8) || !s.atMarker)) return false;
    std::uint64_t at = s.offset + 1;
    std::optional<std::uint8_t> code = byteAt(at);
    while (code && *code == 0xFF) code = byteAt(++at);
    if (!code) {
        sourceEnded_ = true;
        return false;
    }
    // Restart markers count D0 to D7 and then begin again, so a missing or repeated one shows
    // here.
    if (*code != 0xD0 + s.nextRestart) return false;
    s.offset = at + 1;
    s.atMarker = false;
    s.bits = 0;
    s.bitCount = 0;
    // Differences after a restart marker are coded from zero, for every component.
    s.dcPredictor = {};
    s.nextRestart = static_cast<std::uint8_t>((s.nextRestart + 1) & 7);
    return true;
}

// After the last MCU: the padding, then the end marker.
JpegWalk JpegScanWalker::finish() {
    JpegScanState& s = state_;
    // Eight or more unused bits are a whole data byte after the last MCU, which is more than
    // padding.
    if (s.bitCount >= 8) return broken(s.offset);
    if (!s.atMarker && (fill(s.bitCount + 8) || !s.atMarker)) return broken(s.offset);
    std::uint64_t at = s.offset + 1;
    std::optional<std::uint8_t> code = byteAt(at);
    while (code && *code == 0xFF) code = byteAt(++at);
    if (!code) {
        sourceEnded_ = true;
        return JpegWalk::Ended;
    }
    if (*code != kEoi) return broken(s.offset);
    end_ = at + 1;
    return JpegWalk::Complete;
}

// A newer state replaces the one kept for the same 512 bytes, so the last of each stretch stays.
// Offsets 1000, 1020 and 1030 lie in stretches 1, 1 and 2, which leaves 1020 and 1030.
void JpegScanWalker::remember() {
    if (!keepHistory_) return;
    if (!history_.empty() && (history_.back().offset >> 9) == (state_.offset >> 9)) {
        history_.back() = state_;
        return;
    }
    history_.push_back(state_);
    if (history_.size() > kHistoryStates) history_.pop_front();
}

// Searches from the newest state back. Nothing is returned when the offset lies before the oldest
// state kept, or when no history is kept.
std::optional<JpegScanState> JpegScanWalker::stateBefore(std::uint64_t offset) const {
    for (auto it = history_.rbegin(); it != history_.rend(); ++it)
        if (it->offset <= offset) return *it;
    return std::nullopt;
}

// When the MCU is older than the history, the state returned lies after it, so a caller has to
// compare the mcu field.
std::optional<JpegScanState> JpegScanWalker::stateAtMcu(std::uint64_t mcu) const {
    for (auto it = history_.rbegin(); it != history_.rend(); ++it)
        if (it->mcu <= mcu) return *it;
    if (history_.empty()) return std::nullopt;
    return history_.front();
}

// After Running it can be called again with a larger until and goes on from the same state.
JpegWalk JpegScanWalker::walk(std::uint64_t until) {
    for (;;) {
        if (state_.mcu == layout_.totalMcus) return finish();
        // Tested between MCUs only, so the offset may be past until. It counts the bytes taken
        // into the bit buffer, which can be a few ahead of the codes decoded.
        if (state_.offset >= until) return JpegWalk::Running;
        // Must come before restart(): a walk resumed from this state finds the same restart due
        // and takes the marker itself.
        remember();
        // With an interval of 4 a marker is due before MCU 4, 8 and so on. None is expected after
        // the last MCU, as finish() is reached first.
        const bool restartDue =
            layout_.restartInterval != 0 && state_.mcu != 0 && state_.mcu % layout_.restartInterval == 0;
        if (restartDue && !restart()) return broken(state_.offset);
        for (std::size_t b = 0; b < layout_.blocks.size(); ++b) {
            if (!decodeBlock(layout_.blocks[b])) return broken(state_.offset);
            // Logged before the MCU's other blocks are decoded, so an MCU that breaks later on has
            // still left its entry.
            if (b == 0 && dcLog_) dcLog_->push_back(state_.dcPredictor[layout_.blocks[0].component]);
        }
        // Counted only once all blocks are decoded, so after a break mcu is the index of the MCU
        // that failed.
        ++state_.mcu;
    }
}

}  // namespace salvage::formats
