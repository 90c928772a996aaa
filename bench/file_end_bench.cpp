// The file-end rules that scan or walk a whole file, over 32 MiB candidates in
// memory: their throughput beside the carving sweep's (which must stay near a
// plain read of the device).

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "formats/file_end.h"

namespace {

using namespace salvage::formats;

constexpr std::size_t kSize = 32u << 20;

std::vector<std::uint8_t> noise(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    std::uint32_t x = 2463534242u;
    for (auto& b : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return v;
}

void append(std::vector<std::uint8_t>& v, std::string_view s) { v.insert(v.end(), s.begin(), s.end()); }

// SOI, a DQT-sized segment, SOS, entropy data with every 0xFF stuffed, EOI.
std::vector<std::uint8_t> jpeg() {
    std::vector<std::uint8_t> v{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43};
    v.resize(v.size() + 0x41, 1);
    append(v, std::string_view("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10));
    for (const std::uint8_t b : noise(kSize)) {
        v.push_back(b);
        if (b == 0xFF) v.push_back(0);
    }
    v.push_back(0xFF);
    v.push_back(0xD9);
    return v;
}

// A PDF header, binary stream data without '%', one %%EOF at the end.
std::vector<std::uint8_t> pdf() {
    std::vector<std::uint8_t> v;
    append(v, "%PDF-1.7\n");
    for (std::uint8_t b : noise(kSize)) v.push_back(b == '%' ? ' ' : b);
    append(v, "\n%%EOF\n");
    return v;
}

// Transport-stream packets.
std::vector<std::uint8_t> transportStream() {
    std::vector<std::uint8_t> v = noise(kSize / 188 * 188);
    for (std::size_t i = 0; i < v.size(); i += 188) v[i] = 0x47;
    return v;
}

// A gzip member of text-like data (about 4:1).
std::vector<std::uint8_t> gzip() {
    std::vector<std::uint8_t> plain = noise(kSize);
    for (auto& b : plain) b = static_cast<std::uint8_t>('a' + b % 16);
    std::vector<std::uint8_t> out(compressBound(static_cast<uLong>(plain.size())) + 64);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);  // 31: gzip wrapper
    z.next_in = plain.data();
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The candidate runs on into a sector of zeros, as a file's slack does.
void run(benchmark::State& state, std::string_view extension, const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> bytes = file;
    bytes.resize(file.size() + 512, 0);
    for (auto _ : state) {
        MemoryByteSource source(bytes);
        const FileEnd end = findFileEnd(extension, source, bytes.size());
        if (end.verdict != EndVerdict::Complete || end.length != file.size()) state.SkipWithError("wrong end");
        benchmark::DoNotOptimize(end.length);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_JpegScan(benchmark::State& state) {
    static const auto bytes = jpeg();
    run(state, "JPG", bytes);
}
void BM_PdfScan(benchmark::State& state) {
    static const auto bytes = pdf();
    run(state, "PDF", bytes);
}
void BM_TransportStreamWalk(benchmark::State& state) {
    static const auto bytes = transportStream();
    run(state, "MTS", bytes);
}
void BM_GzipInflate(benchmark::State& state) {
    static const auto bytes = gzip();
    run(state, "GZ", bytes);
}

BENCHMARK(BM_JpegScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PdfScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportStreamWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GzipInflate)->Unit(benchmark::kMillisecond);

}  // namespace
