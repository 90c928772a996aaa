// The scanning-log loader: the header look of a pending log and the whole
// load into fresh results, once for any screen without drive matching and
// once as the Basic Search screen against a catalogue of drives. The input
// is the log file's bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "scanlog/archive_reader.h"
#include "scanlog/scan_log_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage::scanlog;
    const std::span<const std::uint8_t> bytes(data, size);
    {
        MemorySource source(bytes);
        ArchiveReader in(source);
        (void)readScanLogHeader(in);
    }
    {
        MemorySource source(bytes);
        ArchiveReader in(source);
        LoadOptions any;
        any.screen = 0;
        (void)readScanLog(in, any);
    }
    {
        static const std::string identities[] = {"Disk||1.00 GB||2097152||1", "Fixture||16.0 MB||32768||0"};
        static const std::string volumes[] = {"/dev/sdb1|32768"};
        const DriveCatalogue drives{identities, volumes};
        MemorySource source(bytes);
        ArchiveReader in(source);
        LoadOptions basic;
        basic.screen = kBasicScreen;
        basic.drives = &drives;
        std::uint64_t placed = 0;
        basic.progress = [&placed](std::uint64_t folders, std::uint64_t) { placed = folders; };
        (void)readScanLog(in, basic);
    }
    return 0;
}
