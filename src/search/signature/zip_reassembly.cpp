#include "search/signature/zip_reassembly.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>


namespace salvage::search::signature {

namespace {

using formats::loadLe16;
using formats::loadLe32;

constexpr std::uint64_t kSector = 512;
// Local file header: flags @6, method @8, CRC-32 @14, compressed size @18,
// uncompressed size @22, name length @26, extra length @28; name at 30.
constexpr std::size_t kLocalSize = 30;
// Central directory entry: flags @8, method @10, CRC-32 @16, compressed size
// @20, uncompressed size @24, name length @28, extra length @30, comment
// length @32, local header offset @42; name at 46.
constexpr std::size_t kCentralSize = 46;
// End of central directory: entries @10, directory size @12, directory
// offset @16, comment length @20.
constexpr std::size_t kEndSize = 22;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint32_t kZip64Marker = 0xFFFFFFFF;
// Directories larger than this are not read for a join.
constexpr std::uint64_t kMaxDirectory = 16ull << 20;
// End records after a break that are tried.
constexpr std::uint32_t kMaxEndRecords = 16;
constexpr std::size_t kReadBytes = 64 * 1024;

bool isSig(const std::uint8_t* p, std::uint8_t a, std::uint8_t b) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
}

struct Entry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0;
    std::uint64_t uncompressed = 0;
    std::uint64_t local = 0;
    std::string name;
};

// An end record found on the device: where it lies, and the archive it ends
// as the record describes it.
struct EndRecord {
    std::uint64_t device = 0;
    std::uint64_t logical = 0;  // the record's offset in the archive
    std::uint64_t length = 0;   // the archive's length
    std::uint64_t directory = 0;
    std::uint64_t directorySize = 0;
    std::uint16_t entries = 0;
};

std::optional<EndRecord> readEndRecord(formats::ByteSource& device, std::uint64_t at) {
    std::array<std::uint8_t, kEndSize> e{};
    if (device.read(at, e.data(), e.size()) != e.size() || !isSig(e.data(), 5, 6)) return std::nullopt;
    EndRecord r;
    r.device = at;
    r.entries = loadLe16(e.data() + 10);
    r.directorySize = loadLe32(e.data() + 12);
    r.directory = loadLe32(e.data() + 16);
    if (r.directory == kZip64Marker || r.directorySize == kZip64Marker || r.entries == 0) return std::nullopt;
    if (r.directorySize > kMaxDirectory || r.directorySize < kCentralSize * std::uint64_t{r.entries})
        return std::nullopt;
    r.logical = r.directory + r.directorySize;
    r.length = r.logical + kEndSize + loadLe16(e.data() + 20);
    return r;
}

// The directory's entries, read in the order they stand; nullopt when they
// do not fill it exactly.
std::optional<std::vector<Entry>> readDirectory(formats::ByteSource& device, std::uint64_t at, const EndRecord& end) {
    std::vector<std::uint8_t> bytes(end.directorySize);
    if (device.read(at, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    std::vector<Entry> entries;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (pos + kCentralSize > bytes.size() || !isSig(bytes.data() + pos, 1, 2)) return std::nullopt;
        const std::uint8_t* c = bytes.data() + pos;
        Entry e;
        e.flags = loadLe16(c + 8);
        e.method = loadLe16(c + 10);
        e.crc = loadLe32(c + 16);
        e.compressed = loadLe32(c + 20);
        e.uncompressed = loadLe32(c + 24);
        e.local = loadLe32(c + 42);
        const std::size_t nameLength = loadLe16(c + 28);
        const std::size_t next = pos + kCentralSize + nameLength + loadLe16(c + 30) + loadLe16(c + 32);
        if (next > bytes.size()) return std::nullopt;
        if (e.compressed == kZip64Marker || e.uncompressed == kZip64Marker || e.local == kZip64Marker)
            return std::nullopt;
        e.name.assign(reinterpret_cast<const char*>(c + kCentralSize), nameLength);
        entries.push_back(std::move(e));
        pos = next;
    }
    if (entries.size() != end.entries) return std::nullopt;
    return entries;
}

// Whether the entry's data, `size` bytes at `at` of `source`, has its CRC-32
// (inflated first when it is deflated) and its uncompressed size.
bool dataChecks(formats::ByteSource& source, std::uint64_t at, const Entry& e) {
    std::vector<std::uint8_t> in(kReadBytes);
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t produced = 0;
    if (e.method == 0) {
        if (e.compressed != e.uncompressed) return false;
        for (std::uint64_t done = 0; done < e.compressed;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), e.compressed - done));
            if (source.read(at + done, in.data(), want) != want) return false;
            crc = crc32(crc, in.data(), static_cast<uInt>(want));
            done += want;
        }
        return crc == e.crc;
    }
    if (e.method != 8) return false;  // a method whose data cannot be checked here
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    std::vector<std::uint8_t> out(kReadBytes);
    bool ok = false;
    for (std::uint64_t done = 0;;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(in.size(), e.compressed - done));
        if (want == 0) break;
        if (source.read(at + done, in.data(), want) != want) break;
        done += want;
        z.next_in = in.data();
        z.avail_in = static_cast<uInt>(want);
        int status = Z_OK;
        while (z.avail_in > 0 && status == Z_OK) {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            status = inflate(&z, Z_NO_FLUSH);
            const std::size_t n = out.size() - z.avail_out;
            crc = crc32(crc, out.data(), static_cast<uInt>(n));
            produced += n;
        }
        if (status == Z_STREAM_END) {
            ok = done == e.compressed && z.avail_in == 0;
            break;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) break;
    }
    inflateEnd(&z);
    return ok && crc == e.crc && produced == e.uncompressed;
}

// Whether every entry has its local header and its data where the pieces
// put them.
bool entriesCheck(formats::ByteSource& source, const std::vector<Entry>& entries, std::uint64_t directory) {
    for (const Entry& e : entries) {
        std::array<std::uint8_t, kLocalSize> h{};
        if (e.local + kLocalSize > directory) return false;
        if (source.read(e.local, h.data(), h.size()) != h.size() || !isSig(h.data(), 3, 4)) return false;
        const std::uint16_t nameLength = loadLe16(h.data() + 26);
        if (nameLength != e.name.size() || loadLe16(h.data() + 8) != e.method) return false;
        if (!(loadLe16(h.data() + 6) & kFlagDescriptor) &&
            (loadLe32(h.data() + 14) != e.crc || loadLe32(h.data() + 18) != e.compressed))
            return false;
        std::string name(nameLength, '\0');
        if (source.read(e.local + kLocalSize, reinterpret_cast<std::uint8_t*>(name.data()), nameLength) != nameLength ||
            name != e.name)
            return false;
        const std::uint64_t data = e.local + kLocalSize + nameLength + loadLe16(h.data() + 28);
        if (data + e.compressed > directory || !dataChecks(source, data, e)) return false;
    }
    return true;
}

}  // namespace

ZipAssembly assembleZip(formats::ByteSource& device, std::uint64_t deviceLimit, const ReassemblyOptions& options,
                        const SectorTests& tests) {
    ZipAssembly result;
    // The local headers in place, to the first one that is not there.
    std::uint64_t pos = 0;
    std::uint64_t lastHeader = 0;
    for (;;) {
        std::array<std::uint8_t, kLocalSize> h{};
        if (pos + kLocalSize > deviceLimit || device.read(pos, h.data(), h.size()) != h.size()) return result;
        if (isSig(h.data(), 1, 2)) return result;  // the directory follows in place
        if (!isSig(h.data(), 3, 4)) break;
        const std::uint32_t size = loadLe32(h.data() + 18);
        if ((loadLe16(h.data() + 6) & kFlagDescriptor) || size == kZip64Marker) return result;
        const std::uint64_t next = pos + kLocalSize + loadLe16(h.data() + 26) + loadLe16(h.data() + 28) + size;
        if (next > deviceLimit) return result;
        lastHeader = pos;
        pos = next;
    }
    if (pos == 0) return result;
    const std::uint64_t brokeAt = pos;
    result.outcome = ScanOutcome::Broken;
    result.length = brokeAt;

    // End records after the break, the nearest first.
    const std::uint64_t furthest = std::min(deviceLimit, brokeAt + options.maxDistance);
    std::vector<std::uint8_t> buffer(kReadBytes + 3);
    std::uint32_t records = 0;
    std::uint32_t candidates = 0;
    for (std::uint64_t at = brokeAt; at < furthest && records < kMaxEndRecords;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), furthest - at));
        const std::size_t got = device.read(at, buffer.data(), want);
        if (got < 4) break;
        for (std::size_t i = 0; i + 4 <= got && records < kMaxEndRecords; ++i) {
            if (!isSig(buffer.data() + i, 5, 6)) continue;
            const auto end = readEndRecord(device, at + i);
            if (!end || end->logical < brokeAt || end->device <= end->logical) continue;
            const std::uint64_t shift = end->device - end->logical;
            if (shift % kSector != 0 || end->length - end->logical + end->device > deviceLimit) continue;
            ++records;
            const auto entries = readDirectory(device, end->device - end->directorySize, *end);
            if (!entries) continue;
            for (const std::uint32_t block : options.blockSizes) {
                if (block < kSector || block % kSector != 0 || shift % block != 0) continue;
                // The boundary: a block end after the last header found and
                // at or before the break, the latest first.
                for (std::uint64_t split = brokeAt / block * block;
                     split > lastHeader && candidates < options.maxCandidates; split -= block) {
                    ++candidates;
                    const std::vector<FilePiece> pieces{{0, split}, {split + shift, end->length - split}};
                    bool free = true;
                    if (tests.taken)
                        for (std::uint64_t s = 0; free && s < pieces.size(); ++s)
                            for (std::uint64_t o = pieces[s].offset / kSector * kSector;
                                 free && o < pieces[s].offset + pieces[s].length; o += kSector)
                                free = !tests.taken(o);
                    if (!free) continue;
                    PieceByteSource source(device, pieces[1].offset + pieces[1].length, pieces);
                    if (!entriesCheck(source, *entries, end->directory)) continue;
                    result.outcome = ScanOutcome::Reassembled;
                    result.pieces = pieces;
                    result.length = end->length;
                    return result;
                }
            }
        }
        if (got < want) break;
        at += got - 3;
    }
    return result;
}

}  // namespace salvage::search::signature
