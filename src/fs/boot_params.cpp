#include "fs/boot_params.h"

#include "fs/driver.h"

namespace salvage::fs {

bool computePartitionParameters(ParamsJob& job) {
    job.bootSectorUnusable = false;
    if (job.clearRecordTables) job.clearRecordTables();
    const Driver* driver = driverFor(job.target.fileSystem);
    return driver && driver->computeParams(job);
}

bool estimateFatParameters(ParamsJob& job) {
    const Driver* driver = driverFor(job.target.fileSystem);
    return driver && driver->estimateParams(job);
}

}  // namespace salvage::fs
