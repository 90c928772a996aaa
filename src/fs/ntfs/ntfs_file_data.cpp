#include "fs/ntfs/ntfs_file_data.h"

#include <limits>
#include <vector>

#include "fs/ntfs/ntfs_record.h"
#include "fs/ntfs/run_list.h"

namespace salvage::fs::ntfs {

namespace {
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
}

std::optional<FileData> ntfsFileData(std::span<const std::uint8_t> record, std::uint64_t size,
                                     const NtfsLayout& layout) {
    const ByteSpan bytes = recordBytes(record);
    std::optional<AttributeView> data;
    forEachAttribute(bytes, [&](const AttributeView& a) {
        if (a.type == kAttrData && a.nameLength == 0) {
            data = a;
            return false;
        }
        return true;
    });
    FileData out;
    if (!data) return out;

    if (!data->nonResident) {
        const std::uint64_t start = data->offset + kResidentContentOffset;
        if (size > bytes.size() || start + size + 1 > bytes.size()) return std::nullopt;
        out.resident = true;
        out.residentBytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
        return out;
    }

    std::vector<FileRun> runs;
    if (!decodeRunList(bytes, data->offset, runs)) return out;
    const std::uint64_t spc = layout.spc;
    if (spc == 0) return out;
    for (const auto& run : runs) {
        if (run.length == 0) continue;
        const std::uint64_t sectors = run.length > kMax / spc ? kMax : run.length * spc;
        if (run.sparse) {
            appendExtent(out.extents, {0, sectors, true});
            continue;
        }
        if (run.start > kMax / spc) break;
        const std::uint64_t relative = run.start * spc;
        if (relative < layout.recognisedOffset) break;
        const std::uint64_t shifted = relative - layout.recognisedOffset;
        if (shifted > kMax - layout.cluster0Start) break;
        appendExtent(out.extents, {layout.cluster0Start + shifted, sectors, false});
    }
    return out;
}

}  // namespace salvage::fs::ntfs
