// Recognition of a first sector and the decoding of its boot-sector fields:
// the input is one sector (shorter inputs are short sectors).

#include <cstddef>
#include <cstdint>

#include "fs/boot_sector_fields.h"
#include "storage/boot_recognition.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage;
    const ByteSpan sector(data, size < 512 ? size : 512);
    const std::uint8_t mbrType = size > 512 ? data[512] : 0;
    for (auto context :
         {storage::TableContext::Primary, storage::TableContext::ExtendedChain, storage::TableContext::SignatureOnly}) {
        (void)storage::bootKindName(storage::recognizeBootSector(sector, mbrType, context));
    }
    (void)storage::fileSystemOfFirstSector(sector);
    if (sector.size() < 512) return 0;  // the field readers take whole sectors

    (void)fs::hasFat32Label(sector);
    (void)fs::hasFat16Label(sector);
    (void)fs::hasExfatName(sector);
    const fs::FatBootFields fat = fs::readFatBootFields(sector);
    (void)fs::inUnits(fat);
    (void)fs::unitsPerSector(fat.bytesPerSector);
    (void)fs::readExfatBootFields(sector);
    const fs::NtfsBootFields ntfs = fs::readNtfsBootFields(sector);
    const std::uint32_t spc = fs::ntfsClusterSectors(ntfs.clusterCode);
    if (fs::validNtfsClusterSectors(spc)) {
        (void)fs::validNtfsRecordSectors(fs::ntfsRecordSectors(ntfs.recordCode, spc));
        (void)fs::ntfsIndexSectors(ntfs.indexCode, spc);
    }
    (void)fs::isDotDirectorySector(data);
    (void)fs::entryFirstCluster(data, 0);
    return 0;
}
