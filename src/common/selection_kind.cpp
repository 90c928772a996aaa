#include "common/selection_kind.h"

#include <array>
#include <utility>

namespace salvage {

namespace {

constexpr std::array<std::pair<SelectionKind, std::string_view>, 7> kNames{{
    {SelectionKind::MyComputer, "My Computer"},
    {SelectionKind::PhysicalDrives, "Physical Drives"},
    {SelectionKind::LogicalDrives, "Logical Drives"},
    {SelectionKind::HardDisk, "Hard Disk"},
    {SelectionKind::Partition, "part"},
    {SelectionKind::Logical, "Logical"},
    {SelectionKind::Recognised, "Recognised"},
}};

}  // namespace

std::string_view selectionKindName(SelectionKind kind) {
    for (const auto& [k, name] : kNames)
        if (k == kind) return name;
    return {};
}

SelectionKind selectionKindFromName(std::string_view name) {
    for (const auto& [k, text] : kNames)
        if (text == name) return k;
    return SelectionKind::None;
}

}  // namespace salvage
