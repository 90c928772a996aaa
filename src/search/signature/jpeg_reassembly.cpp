#include "search/signature/jpeg_reassembly.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <memory>

namespace salvage::search::signature {

namespace {

using formats::JpegScanState;
using formats::JpegScanWalker;
using formats::JpegWalk;

constexpr std::uint64_t kSector = 512;
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
// Block ends before the break tried as the end of a piece: a break is seen a
// little after the data stops being the file's, rarely more than a block.
constexpr std::uint64_t kSplitsTried = 4;

// Reads of a trial walker: the few KiB around a join.
constexpr std::size_t kTrialReadBytes = 8 * 1024;
constexpr std::size_t kCacheBlock = 256 * 1024;

// The device's bytes in 256 KiB blocks, the last four kept: the candidates
// after a break are read once, not once for every split tried.
class CachedSource final : public formats::ByteSource {
public:
    CachedSource(formats::ByteSource& device, std::uint64_t limit) : device_(device), limit_(limit) {}

    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t size) override {
        std::size_t done = 0;
        while (done < size) {
            const std::uint64_t at = offset + done;
            const Block& b = blockAt(at / kCacheBlock * kCacheBlock);
            const std::uint64_t within = at - b.start;
            if (within >= b.size) break;
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, b.size - within));
            std::copy_n(b.bytes.get() + within, n, out + done);
            done += n;
            if (b.size < kCacheBlock) break;  // the end of what can be read
        }
        return done;
    }

private:
    struct Block {
        std::uint64_t start = kNoLimit;
        std::unique_ptr<std::uint8_t[]> bytes;  // not cleared: only what was read is used
        std::size_t size = 0;
    };

    const Block& blockAt(std::uint64_t start) {
        for (Block& b : blocks_)
            if (b.start == start) return b;
        Block& b = blocks_[next_];
        next_ = (next_ + 1) % blocks_.size();
        b.start = start;
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(kCacheBlock, limit_ > start ? limit_ - start : 0));
        if (!b.bytes) b.bytes.reset(new std::uint8_t[kCacheBlock]);
        b.size = std::min(device_.read(start, b.bytes.get(), want), want);
        return b;
    }

    formats::ByteSource& device_;
    std::uint64_t limit_;
    std::array<Block, 4> blocks_;
    std::size_t next_ = 0;
};

// A block end before a break where the piece may end: its logical and
// device offset, the walk's state before it and the pieces up to it.
struct Split {
    std::uint64_t offset = 0;
    std::uint64_t device = 0;
    JpegScanState state;
    std::vector<FilePiece> head;
    JpegScanState rowsBefore;  // a few MCU rows earlier, for the seam
};

// A continuation that broke inside the window, with the split it was tried
// at and how far past it it decoded.
struct Candidate {
    std::uint64_t device = 0;
    std::size_t split = 0;
    std::uint64_t reached = 0;
};

// MCU rows before a join that the seam is measured against.
constexpr std::uint32_t kSeamRows = 2;
// A seam that differs this much more than the rows before it joins
// another picture.
constexpr double kMaxSeamRatio = 2.5;

class Search {
public:
    Search(formats::ByteSource& device, std::uint64_t deviceLimit, const formats::JpegScanLayout& layout,
           const ReassemblyOptions& options, const SectorTests& tests)
        : device_(device), deviceLimit_(deviceLimit), layout_(layout), options_(options), tests_(tests) {}

    JpegAssembly run(bool reassemble) {
        JpegAssembly result;
        const std::vector<FilePiece> whole{{0, deviceLimit_}};
        PieceByteSource stream(device_, deviceLimit_, whole);
        JpegScanWalker walker(layout_, stream, stream.length(), true);
        walker.start();
        std::uint64_t brokeAt = 0;
        const JpegWalk walk = walkChecked(walker, stream, kSector, kNoLimit, brokeAt);
        if (walk == JpegWalk::Complete) {
            result.outcome = ScanOutcome::Whole;
            result.pieces = {{0, walker.end()}};
            result.length = walker.end();
            return result;
        }
        if (walk != JpegWalk::Broken) return result;
        result.outcome = ScanOutcome::Broken;
        if (!reassemble) return result;
        for (const std::uint32_t block : options_.blockSizes) {
            if (block < kSector || block % kSector != 0) continue;
            block_ = block;
            fullWalks_ = 0;
            if (auto pieces = extend(whole, walker, brokeAt)) {
                result.outcome = ScanOutcome::Reassembled;
                result.pieces = std::move(*pieces);
                result.length = 0;
                for (const FilePiece& p : result.pieces) result.length += p.length;
                return result;
            }
        }
        return result;
    }

private:
    // Walks on to `until`; a sector from logical offset `checkFrom` on that
    // another file holds, or that starts a JPEG of its own, breaks the walk
    // at its first byte.
    JpegWalk walkChecked(JpegScanWalker& walker, PieceByteSource& stream, std::uint64_t checkFrom, std::uint64_t until,
                         std::uint64_t& brokeAt) {
        std::uint64_t checked = std::max(checkFrom, walker.state().offset / kSector * kSector);
        for (;;) {
            const std::uint64_t step = std::min(until, (walker.state().offset / kSector + 1) * kSector);
            const JpegWalk walk = walker.walk(step);
            // Sectors the walk entered since the last look (it ends inside
            // the last one it read from).
            const std::uint64_t reached = walk == JpegWalk::Complete ? walker.end()
                                          : walk == JpegWalk::Broken ? walker.brokeAt()
                                                                     : walker.state().offset;
            for (; checked < reached && checked < stream.length(); checked += kSector) {
                if (checked < checkFrom) continue;
                if (foreign(stream, checked)) {
                    brokeAt = checked;
                    return JpegWalk::Broken;
                }
            }
            if (walk != JpegWalk::Running) {
                brokeAt = walker.brokeAt();
                return walk;
            }
            if (walker.state().offset >= until) return JpegWalk::Running;
        }
    }

    bool foreign(PieceByteSource& stream, std::uint64_t logical) {
        const std::uint64_t device = stream.deviceOffset(logical);
        if (tests_.taken && tests_.taken(device)) return true;
        std::array<std::uint8_t, 3> head{};
        return stream.read(logical, head.data(), head.size()) == head.size() && head[0] == 0xFF && head[1] == 0xD8 &&
               head[2] == 0xFF;
    }

    // Whether a sector may start the next piece: not taken, no header, and
    // not one byte value throughout (entropy-coded data never is). A whole
    // file that starts there is passed over: `skipTo` is set past it.
    bool mayContinue(std::uint64_t device, std::uint64_t& skipTo) {
        if (device + kSector > deviceLimit_) return false;
        if (tests_.taken && tests_.taken(device)) return false;
        std::array<std::uint8_t, kSector> bytes{};
        if (device_.read(device, bytes.data(), bytes.size()) != bytes.size()) return false;
        if (tests_.startsFile && tests_.startsFile(bytes.data())) {
            if (tests_.wholeFileAt)
                if (const std::uint64_t length = tests_.wholeFileAt(device); length > 0) skipTo = device + length;
            return false;
        }
        return std::any_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b != bytes[0]; });
    }

    // Whether the walk broke at an end marker: the data was the end of
    // another image.
    static bool atEndMarker(PieceByteSource& stream, std::uint64_t at) {
        std::array<std::uint8_t, 2> marker{};
        return stream.read(at, marker.data(), marker.size()) == marker.size() && marker[0] == 0xFF && marker[1] == 0xD9;
    }

    // `pieces` broke at logical offset `brokeAt` (walked by `walker`, which
    // kept its states): the pieces of the whole file, or nullopt.
    std::optional<std::vector<FilePiece>> extend(const std::vector<FilePiece>& pieces, const JpegScanWalker& walker,
                                                 std::uint64_t brokeAt) {
        std::uint64_t lastStart = 0;  // logical offset of the last piece
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) lastStart += pieces[i].length;
        const std::uint64_t lastDevice = pieces.back().offset;
        // The block ends at or before the break, in the device's blocks, the
        // latest first.
        std::vector<Split> splits;
        std::uint64_t splitDevice = (lastDevice + (brokeAt - lastStart)) / block_ * block_;
        for (; splits.size() < kSplitsTried && splitDevice > lastDevice; splitDevice -= block_) {
            const std::uint64_t split = lastStart + (splitDevice - lastDevice);
            if (split <= layout_.scanStart) break;
            const std::optional<JpegScanState> state = walker.stateBefore(split);
            if (!state) break;
            Split s{split, splitDevice, *state, pieces, *state};
            s.head.back().length = split - lastStart;
            const std::uint64_t back = std::uint64_t{kSeamRows + 1} * layout_.mcusPerRow;
            if (auto earlier = walker.stateAtMcu(state->mcu > back ? state->mcu - back : 0)) s.rowsBefore = *earlier;
            splits.push_back(std::move(s));
        }
        if (splits.empty()) return std::nullopt;
        // The blocks after the splits (each read once for all splits), the
        // nearest first: one that decodes on through the window and keeps
        // the picture's rate at the seam is walked whole at once; one that
        // decodes its first blocks but breaks inside the window (a short
        // piece, a third one after it) only when no other one made it.
        std::vector<Candidate> shortOnes;
        std::uint32_t examined = 0;
        std::optional<std::vector<FilePiece>> found;
        const auto scan = [&](std::uint64_t from, std::uint64_t to) {
            for (std::uint64_t device = from; device < to && device < deviceLimit_ && examined < options_.maxCandidates;
                 device += block_) {
                std::uint64_t skipTo = 0;
                if (!mayContinue(device, skipTo)) {
                    if (skipTo > device + block_) device = (skipTo + block_ - 1) / block_ * block_ - block_;
                    continue;
                }
                ++examined;
                for (std::size_t i = 0; i < splits.size(); ++i) {
                    if (device <= splits[i].device) continue;
                    const auto reached = decodesOn(splits[i], device);
                    if (!reached) continue;
                    if (*reached < options_.windowBytes) {
                        shortOnes.push_back({device, i, *reached});
                        continue;
                    }
                    found = tryJoin(splits[i], device);
                    if (found || fullWalks_ >= options_.maxFullWalks) return true;
                }
            }
            return false;
        };
        // The data up to the break is what the walk took for this file's,
        // so the next piece is looked for after it first; only then in that
        // data (where what is not the file's decoded on for a while, as
        // zeros do).
        const std::uint64_t breakDevice = lastDevice + (brokeAt - lastStart);
        const std::uint64_t afterBreak = (breakDevice + block_ - 1) / block_ * block_;
        const std::uint64_t furthest = splits.front().device + options_.maxDistance + 1;
        if (scan(afterBreak, furthest) || scan(splits.back().device + block_, afterBreak)) return found;
        std::stable_sort(shortOnes.begin(), shortOnes.end(),
                         [](const Candidate& a, const Candidate& b) { return a.reached > b.reached; });
        for (const Candidate& c : shortOnes) {
            if (auto pieces = tryJoin(splits[c.split], c.device)) return pieces;
            if (fullWalks_ >= options_.maxFullWalks) return std::nullopt;
        }
        return std::nullopt;
    }

    // A continuation that decoded on: walked whole unless its seam shows
    // another picture.
    std::optional<std::vector<FilePiece>> tryJoin(const Split& s, std::uint64_t device) {
        if (fullWalks_ >= options_.maxFullWalks) return std::nullopt;
        if (const auto seam = seamRatio(s, device); seam && *seam > kMaxSeamRatio) return std::nullopt;
        ++fullWalks_;
        return walkWhole(s, device);
    }

    // Whether the data from `device` on continues the file after the split:
    // at least its first block decodes, without running into another
    // image's end. How far past the split it decoded (the window when it
    // went through it or ended the image).
    std::optional<std::uint64_t> decodesOn(const Split& s, std::uint64_t device) {
        std::vector<FilePiece> joined(s.head);
        joined.push_back({device, 0});
        PieceByteSource stream(device_, deviceLimit_, joined);
        JpegScanWalker trial(layout_, stream, stream.length(), false, kTrialReadBytes);
        trial.resume(s.state);
        std::uint64_t brokeAt = 0;
        const JpegWalk walk = walkChecked(trial, stream, s.offset, s.offset + options_.windowBytes, brokeAt);
        if (walk == JpegWalk::Ended) return std::nullopt;
        if (walk == JpegWalk::Broken) {
            if (brokeAt < s.offset + block_ || atEndMarker(stream, brokeAt)) return std::nullopt;
            return std::min(brokeAt - s.offset, options_.windowBytes - 1);
        }
        return options_.windowBytes;
    }

    // The join walked to the end: the file's pieces when it decodes whole,
    // else, where it breaks again, the next piece looked for.
    std::optional<std::vector<FilePiece>> walkWhole(const Split& s, std::uint64_t device) {
        std::vector<FilePiece> joined(s.head);
        joined.push_back({device, 0});
        PieceByteSource stream(device_, deviceLimit_, joined);
        JpegScanWalker full(layout_, stream, stream.length(), true);
        full.resume(s.state);
        std::uint64_t brokeAt = 0;
        const JpegWalk walk = walkChecked(full, stream, s.offset, kNoLimit, brokeAt);
        if (walk == JpegWalk::Complete) {
            joined.back().length = full.end() - s.offset;
            return joined;
        }
        if (walk == JpegWalk::Broken && joined.size() < options_.maxPieces && brokeAt > s.offset &&
            !atEndMarker(stream, brokeAt)) {
            joined.back().length = deviceLimit_ - device;
            return extend(joined, full, brokeAt);
        }
        return std::nullopt;
    }

    // How much the MCU row after the join differs from the row above it (the
    // DC values of the first block of each MCU), against how much rows
    // differ before the join: the continuation of the same picture keeps
    // the rate, another picture's data (its tables may well be the same)
    // jumps at the seam. nullopt when the rows around the join are too few
    // to tell.
    std::optional<double> seamRatio(const Split& s, std::uint64_t device) {
        std::vector<FilePiece> joined(s.head);
        joined.push_back({device, 0});
        PieceByteSource stream(device_, deviceLimit_, joined);
        JpegScanWalker walker(layout_, stream, stream.length(), false, kTrialReadBytes);
        walker.resume(s.rowsBefore);
        std::vector<std::int32_t> dc;
        walker.logDc(&dc);
        if (walker.walk(s.offset) != JpegWalk::Running) return std::nullopt;
        const std::uint64_t base = s.rowsBefore.mcu;
        const std::uint64_t join = walker.state().mcu;  // the first MCU wholly after the split's bytes
        walker.walk(s.offset + options_.windowBytes);
        const std::uint64_t w = layout_.mcusPerRow;
        const std::uint64_t logged = base + dc.size();
        const auto difference = [&](std::uint64_t from, std::uint64_t to, std::uint64_t& count) {
            double sum = 0;
            count = 0;
            for (std::uint64_t k = std::max(from, base + w); k < to && k < logged; ++k, ++count)
                sum += std::abs(dc[k - base] - dc[k - base - w]);
            return sum;
        };
        std::uint64_t before = 0;
        std::uint64_t after = 0;
        const std::uint64_t straddling = join > 0 ? join - 1 : 0;
        const double above =
            difference(straddling > kSeamRows * w ? straddling - kSeamRows * w : 0, straddling, before);
        const double across = difference(join, join + w, after);
        if (before < std::max<std::uint64_t>(w / 2, 1) || after < std::max<std::uint64_t>(w / 2, 1))
            return std::nullopt;
        const double ratio = (across / static_cast<double>(after)) / std::max(above / static_cast<double>(before), 1.0);
        return ratio;
    }

    formats::ByteSource& device_;
    std::uint64_t deviceLimit_;
    const formats::JpegScanLayout& layout_;
    const ReassemblyOptions& options_;
    const SectorTests& tests_;
    std::uint64_t block_ = 4096;
    std::uint32_t fullWalks_ = 0;
};

}  // namespace

PieceByteSource::PieceByteSource(formats::ByteSource& device, std::uint64_t deviceLimit, std::vector<FilePiece> pieces)
    : device_(device), pieces_(std::move(pieces)) {
    if (!pieces_.empty()) {
        FilePiece& last = pieces_.back();
        last.length = last.offset < deviceLimit ? deviceLimit - last.offset : 0;
    }
    for (const FilePiece& p : pieces_) length_ += p.length;
}

std::uint64_t PieceByteSource::deviceOffset(std::uint64_t logical) const {
    for (const FilePiece& p : pieces_) {
        if (logical < p.length) return p.offset + logical;
        logical -= p.length;
    }
    return kNoLimit;
}

std::size_t PieceByteSource::read(std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    std::uint64_t pieceStart = 0;
    for (const FilePiece& p : pieces_) {
        if (done == size) break;
        const std::uint64_t at = offset + done;
        if (at >= pieceStart + p.length) {
            pieceStart += p.length;
            continue;
        }
        const std::uint64_t within = at - pieceStart;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, p.length - within));
        const std::size_t got = std::min(device_.read(p.offset + within, out + done, want), want);
        done += got;
        if (got < want) break;
        pieceStart += p.length;
    }
    return done;
}

JpegAssembly assembleJpeg(formats::ByteSource& device, std::uint64_t deviceLimit, const ReassemblyOptions& options,
                          const SectorTests& tests) {
    formats::JpegScanLayout layout;
    if (formats::readJpegScanLayout(device, deviceLimit, layout) != formats::JpegLayoutResult::Walkable) return {};
    CachedSource cached(device, deviceLimit);
    Search search(cached, deviceLimit, layout, options, tests);
    return search.run(true);
}

JpegAssembly walkJpeg(formats::ByteSource& device, std::uint64_t deviceLimit) {
    formats::JpegScanLayout layout;
    if (formats::readJpegScanLayout(device, deviceLimit, layout) != formats::JpegLayoutResult::Walkable) return {};
    const ReassemblyOptions options;
    const SectorTests tests;
    Search search(device, deviceLimit, layout, options, tests);
    return search.run(false);
}

}  // namespace salvage::search::signature
