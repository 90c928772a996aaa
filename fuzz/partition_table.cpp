// Partition listing of a disk: the MBR, the chain of extended boot records
// and GPT headers and entries. The input is a sparse image (sparse_image.h)
// of the whole disk; its flags give the capacity of the list. The sector
// size of the image is worked out from the same sectors.

#include "storage/partition_table.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "sparse_image.h"
#include "storage/partition_listing.h"
#include "storage/sector_size_detection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage;
    const auto image = fuzz::parseSparseImage(data, size);
    if (!image) return 0;
    storage::Device& device = *image->device;
    const storage::SectorRead read = [&device](std::uint64_t n, std::span<std::uint8_t, 512> sector) {
        return device.readSectors(n, 1, sector.data()).ok();
    };
    const std::uint32_t capacity = image->flags == 0 ? storage::kPartitionsPerDisk : image->flags;
    // The listing as the image's own sector size has it, then in 4096-byte
    // sectors whatever the image shows.
    const std::uint32_t sectorBytes = storage::detectSectorSize(read, image->sectors);
    for (const std::uint32_t bytes : {sectorBytes, storage::kLargeSectorSize}) {
        for (const storage::ListedPartition& p : storage::listPartitions(read, image->sectors, capacity, bytes)) {
            (void)storage::wantsFatParams(p);
        }
    }

    // The decoders on their own: the header as if it stood in sector 1, and
    // the entries of sector 2.
    std::uint8_t sector[512];
    if (device.readSectors(1, 1, sector).ok()) (void)storage::parseGptHeader(ByteSpan(sector), 1, image->sectors);
    if (device.readSectors(2, 1, sector).ok()) {
        for (std::size_t at = 0; at < 512; at += storage::kGptEntryMinSize)
            (void)storage::parseGptEntry(ByteSpan(sector + at, storage::kGptEntryMinSize));
    }
    return 0;
}
