// One MFT file record: update-sequence fixups, the attribute walk, the
// file-name attribute of each name space, the standard information's
// modification time, the data size and the data
// attribute's run list. The input is the record (padded with zeros, or cut,
// to 1024 bytes); the walk runs on the record as stored and once more after
// the fixups.

#include "fs/ntfs/ntfs_record.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/ntfs/run_list.h"

namespace {

using namespace salvage;
using namespace salvage::fs::ntfs;

void readRecord(ByteSpan record) {
    (void)hasFileSignature(record);
    (void)isDirectoryRecord(record);
    (void)isInUse(record);
    fs::ntfs::forEachAttribute(record, [](const AttributeView& a) { return a.length != 0; });
    for (std::uint8_t nameSpace : kNameSpaceOrder) {
        (void)findFileNameAttribute(record, nameSpace);
        (void)recordNameFromBytes(record, nameSpace);
        (void)readFileNameAttribute(record, nameSpace, false);
        if (auto r = readFileNameAttribute(record, nameSpace, true)) (void)readDataSize(record, r->name);
    }
    (void)readDataSize(record, "$MFT");
    (void)standardInformationModified(record);
    (void)findAttribute(record, kAttrAttributeList);
    if (auto data = findAttribute(record, kAttrData); data && data->nonResident) {
        std::vector<FileRun> runs;
        decodeRunList(record, data->offset, runs);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, kRecordSize> record{};
    std::copy(data, data + std::min(size, record.size()), record.begin());
    readRecord(ByteSpan(record));
    if (applyFixups(record)) readRecord(ByteSpan(record));
    (void)clusterSizeFromMftMirr(size * 512, static_cast<std::uint32_t>(size));
    return 0;
}
