#pragma once
// The process-wide state of the program, owned once by the front end and
// created fresh by each test.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/product_profile.h"
#include "common/file_system_kind.h"
#include "common/search_mode.h"
#include "platform/device_registry.h"
#include "save/open_copy.h"
#include "search/signature/definitions/signature_definitions.h"
#include "storage/sector_reader.h"

namespace salvage::app {

struct AppContext {
    explicit AppContext(ProductProfile p = defaultProfile(),
                        std::unique_ptr<platform::DeviceRegistry> reg = std::make_unique<platform::DeviceRegistry>())
        : profile(std::move(p)), registry(std::move(reg)), reader(*registry) {}

    ProductProfile profile;
    std::unique_ptr<platform::DeviceRegistry> registry;
    storage::SectorReader reader;  // the shared device (the selection's)
    // The open search screen; what the
    // screens and the scanning log go by, never how a device is read.
    std::atomic<SearchMode> currentMode{SearchMode::None};

    std::string programFolder;
    // Where the definition files are read from (app::definitionFolder).
    std::string definitionFolder;
    std::string programBaseName;
    std::string pendingLogPath;
    // The selection a Basic Search hands to Deep Search ("Start Deep Search"):
    // the Deep Search screen selects it once its drives are listed and scans.
    struct DeepHandOver {
        int diskNumber = -1;
        std::uint32_t partitionNumber = 0;  // 0: the whole disk
        FileSystemKind fileSystem = FileSystemKind::Unknown;
    };
    std::optional<DeepHandOver> pendingDeepSearch;
    // The partition-search mode last chosen in the mode dialog (5 cylinder,
    // 10 advanced, 15 standard); 0 until the first choice and again each
    // time the dialog opens. Kept for the rest of the run.
    std::uint32_t searchModeCode = 0;
    // The temporary copies of opened recovered files, kept for the whole run
    // so that opening a file again reuses its copy; made on first use.
    std::unique_ptr<save::OpenCopies> openCopies;
    // The Photo lists, loaded at start-up when the profile enables Photo, and
    // the Video and signature screen's list of the current pass.
    search::signature::SignatureDefinitions definitions;
};

}  // namespace salvage::app
