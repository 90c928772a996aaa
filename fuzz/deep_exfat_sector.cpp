// The Deep Search exFAT sweep's test for a sector that starts a run of
// directory entry sets: the input is one sector.

#include <cstddef>
#include <cstdint>

#include "search/deep/exfat_deep.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 512) return 0;
    (void)salvage::search::deep::isExfatDirectoryStart(data);
    return 0;
}
