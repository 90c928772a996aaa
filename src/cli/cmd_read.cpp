// read SOURCE --sector N [--count C]: raw sectors to stdout, like dd.

#include <fmt/format.h>

#include <cstdio>
#include <vector>

#include "cli/cli_context.h"
#include "common/bytes.h"

namespace salvage::cli {
namespace {

struct ReadOptions {
    SourceOptions source;
    std::uint64_t sector = 0;
    std::uint32_t count = 1;
};

// Copies the range in chunks through one reused buffer, so memory stays the same for any count.
// With --count 5000 the reads take 2048, 2048 and 904 sectors. Both range checks come before the
// first read, so a refused range writes nothing.
void runRead(CliContext& ctx, const ReadOptions& opts) {
    ResolvedSource src = ctx.resolveSource(opts.source);
    constexpr std::uint32_t kChunk = 2048;  // sectors per read (1 MiB)
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(kChunk) * kSectorSize);
    auto device = ctx.app.reader.openDevice(src.devicePath);
    if (!device) throw UserError("cannot open " + src.backingPath);
    // Sectors the source does not have are refused, not left out quietly.
    const std::uint64_t total = device->size() / kSectorSize;
    // total counts whole sectors only, as the division drops a partial one at the end. This check
    // must come first: it guarantees that total - opts.sector below is at least 1 and cannot wrap.
    if (opts.sector >= total)
        throw CLI::ValidationError("--sector", fmt::format("{} lies beyond the end of {}: it has {} sectors (0 to {})",
                                                           opts.sector, src.backingPath, total,
                                                           total == 0 ? 0 : total - 1));
    // Comparing with the remainder avoids the sum sector + count, which could overflow. With 100
    // sectors and --sector 90, a count of 10 passes and 11 is refused.
    if (opts.count > total - opts.sector)
        throw CLI::ValidationError("--count", fmt::format("{} sectors from sector {} go past the end of {}: {} are "
                                                          "left",
                                                          opts.count, opts.sector, src.backingPath,
                                                          total - opts.sector));
    std::uint64_t sector = opts.sector;
    std::uint32_t left = opts.count;
    while (left > 0) {
        const std::uint32_t n = left < kChunk ? left : kChunk;
        const std::size_t bytes = static_cast<std::size_t>(n) * kSectorSize;
        const storage::ReadResult got = device->readSectors(sector, n, buffer.data());
        if (got.failed()) throw UserError("cannot read sector " + std::to_string(sector) + " of " + src.backingPath);
        // What a short read did deliver is written before the test below ends the loop.
        if (got.bytes > 0 && std::fwrite(buffer.data(), 1, got.bytes, stdout) != got.bytes)
            throw UserError("cannot write to standard output");
        if (got.bytes < bytes) break;  // end of the device
        sector += n;
        left -= n;
    }
    // stdout is buffered, so a write error may show up only at this flush.
    if (std::fflush(stdout) != 0) throw UserError("cannot write to standard output");
}

const RegisterCommand registered([](CLI::App& app, CliContext& ctx) {
    auto opts = std::make_shared<ReadOptions>();
    auto* cmd = app.add_subcommand("read", "write raw sectors of a source to standard output");
    addSourceOptions(cmd, opts->source, false);
    cmd->add_option("--sector", opts->sector, "first sector")->required();
    // A count of 0 is refused while parsing; the upper bound is the largest value the 32-bit field
    // can hold.
    cmd->add_option("--count", opts->count, "number of sectors")->check(CLI::Range(1u, 0xFFFFFFFFu));
    cmd->callback([&ctx, opts] { runRead(ctx, *opts); });
});

}  // namespace
}  // namespace salvage::cli
