// Index records ("INDX") as Deep Search reads them from any sector: the
// header's size, the fixups, the first-entry check and the entry walk. The
// input is the record's bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/ntfs/index_record.h"
#include "fs/ntfs/ntfs_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage;
    const auto wanted = fs::ntfs::indexRecordSize(ByteSpan(data, size));
    std::vector<std::uint8_t> record(data, data + size);
    if (wanted && *wanted < record.size()) record.resize(*wanted);
    (void)fs::ntfs::applyFixups(record);
    const ByteSpan bytes(record.data(), record.size());
    if (!fs::ntfs::isUsableIndexRecord(bytes)) return 0;
    std::size_t names = 0;
    fs::ntfs::forEachIndexEntry(bytes, [&names](const fs::ntfs::IndexEntry& e) { names += e.name.size(); });
    (void)names;
    return 0;
}
