// The data of an NTFS file from its MFT record: resident content bounded by
// the record, runs with a sparse stretch, the shift of a found partition,
// and a record without an unnamed data attribute.

#include "fs/ntfs/ntfs_file_data.h"

#include <gtest/gtest.h>

#include "save/save_test_image.h"

namespace salvage::fs::ntfs {
namespace {

using namespace save::testing;

TEST(NtfsFileData, ResidentBoundRunsAndSparse) {
    const NtfsLayout layout{1000, 8, 0};
    {  // Resident content inside the record.
        Bytes record = mftRecord(residentData({'h', 'i', '!'}));
        auto data = ntfsFileData(record, 3, layout);
        ASSERT_TRUE(data && data->resident);
        EXPECT_EQ(data->residentBytes, (Bytes{'h', 'i', '!'}));
    }
    {  // A size that would run past byte 1023 of the record: no file.
        Bytes record = mftRecord(residentData({'x'}));
        EXPECT_FALSE(ntfsFileData(record, 1024 - 0x38 - 24, layout));
        EXPECT_TRUE(ntfsFileData(record, 1023 - 0x38 - 24, layout));
        EXPECT_FALSE(ntfsFileData(record, ~0ull, layout));
    }
    {  // Runs: 2 clusters at 100, 3 sparse clusters, 1 cluster at 90 (offset -10).
        Bytes runs = {0x11, 0x02, 0x64, 0x01, 0x03, 0x11, 0x01, 0xF6, 0x00};
        Bytes record = mftRecord(nonResidentData(runs, 20000));
        auto data = ntfsFileData(record, 20000, layout);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->extents,
                  (std::vector<DataExtent>{{1000 + 800, 16, false}, {0, 24, true}, {1000 + 720, 8, false}}));
        // A found partition starting at sector 64 shifts every run back.
        auto shifted = ntfsFileData(record, 20000, NtfsLayout{1000, 8, 64});
        ASSERT_TRUE(shifted);
        EXPECT_EQ(shifted->extents.front().firstSector, 1000u + 800 - 64);
    }
    {  // No unnamed data attribute: an empty file.
        Bytes named = residentData({'a'});
        named[9] = 2;  // a named stream
        Bytes record = mftRecord(named);
        auto data = ntfsFileData(record, 1, layout);
        ASSERT_TRUE(data);
        EXPECT_FALSE(data->resident);
        EXPECT_TRUE(data->extents.empty());
    }
}

}  // namespace
}  // namespace salvage::fs::ntfs
