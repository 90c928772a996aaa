#include "common/drive_item_kind.h"

#include <array>
#include <utility>

namespace salvage {

namespace {

constexpr std::array<std::pair<DriveItemKind, std::string_view>, 7> kNames{{
    {DriveItemKind::MyComputer, "My Computer"},
    {DriveItemKind::PhysicalDrives, "Physical Drives"},
    {DriveItemKind::LogicalDrives, "Logical Drives"},
    {DriveItemKind::Disk, "Hard Disk"},
    {DriveItemKind::Partition, "part"},
    {DriveItemKind::LogicalDrive, "Logical"},
    {DriveItemKind::Recognised, "Recognised"},
}};

}  // namespace

std::string_view selectionKindName(DriveItemKind kind) {
    for (const auto& [k, name] : kNames)
        if (k == kind) return name;
    return {};
}

DriveItemKind selectionKindFromName(std::string_view name) {
    for (const auto& [k, text] : kNames)
        if (text == name) return k;
    return DriveItemKind::None;
}

}  // namespace salvage
