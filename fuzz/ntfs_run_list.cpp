// Run lists of non-resident attributes, and the MFT's own runs turned into
// record sectors. Input: a 4-byte header (u16 start position, u16 limit),
// then the run-list bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fs/ntfs/mft_run_list.h"
#include "fs/ntfs/run_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace salvage;
    using namespace salvage::fs::ntfs;
    if (size < 4) return 0;
    const std::size_t position = data[0] | (std::size_t{data[1]} << 8);
    const std::size_t limit = data[2] | (std::size_t{data[3]} << 8);
    const ByteSpan bytes(data + 4, size - 4);
    const std::vector<FileRun> runs = decodeRuns(bytes, position, limit);

    // As the MFT's data: clusters of 8 sectors from cluster 0 at sector 0.
    MftRunList mft;
    for (const FileRun& r : runs) {
        if (r.sparse) {
            mft.append(MftRun{0, r.length * 8});
        } else {
            mft.append(MftRun{r.start * 8, r.length * 8});
        }
    }
    for (std::uint64_t n : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{15}, std::uint64_t{1} << 20,
                            mft.totalSectors() / 2, mft.totalSectors() / 2 + 1})
        (void)mft.mftRecordSector(n);
    return 0;
}
