// Whether a destination folder lies on the source, on Windows: the image
// file itself, or a volume with an extent on the source's physical drive
// (platform/image_file.h's check).
#include "platform/image_file.h"
#include "platform/source_storage.h"

namespace salvage::platform {

bool folderOnSourceStorage(const std::string& folder, const std::string& sourceFile, const std::string&) {
    if (folder.empty() || sourceFile.empty()) return false;
    return onSourceStorage(sourceFile, folder);
}

bool fileSystemOnSource(dev_t, const SourceIdentity&, const std::string&) { return false; }

}  // namespace salvage::platform
