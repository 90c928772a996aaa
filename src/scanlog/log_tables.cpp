#include "scanlog/log_tables.h"

#include <array>
#include <charconv>
#include <string>

namespace salvage::scanlog {

namespace {

// "Log|" + volume path + "|": a partition context's drive that is a logical
// drive's volume, not a disk number.
constexpr std::string_view kVolumeDriveStart = "Log|";
constexpr std::string_view kVolumeDriveEnd = "|";

template <typename Number>
Number numberOf(const std::string& text) {
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// The columns of a FileSystemTable row in their stored order: Sector, SPF,
// SPC, Root Sectors, Root Start, Reserve Sectors, Cluster0Start, firstFAT,
// secondFAT, TotalSectors, PartType, End Sector.
std::array<std::string, kStoredFileSystemColumns> storedTexts(const FatSystemRow& row) {
    return {std::to_string(row.Sector),
            std::to_string(row.SPF),
            std::to_string(row.SPC),
            std::to_string(row.RootSectors),
            std::to_string(row.RootStart),
            std::to_string(row.ReserveSectors),
            std::to_string(row.Cluster0Start),
            std::to_string(row.firstFAT),
            std::to_string(row.secondFAT),
            std::to_string(row.TotalSectors),
            std::string(fileSystemName(row.PartType)),
            std::to_string(row.EndSector)};
}

FatSystemRow rowOfTexts(const std::array<std::string, kStoredFileSystemColumns>& t) {
    FatSystemRow row;
    row.Sector = numberOf<std::uint64_t>(t[0]);
    row.SPF = numberOf<std::uint64_t>(t[1]);
    row.SPC = numberOf<std::uint64_t>(t[2]);
    row.RootSectors = numberOf<std::uint64_t>(t[3]);
    row.RootStart = numberOf<std::uint64_t>(t[4]);
    row.ReserveSectors = numberOf<std::uint64_t>(t[5]);
    row.Cluster0Start = numberOf<std::uint64_t>(t[6]);
    row.firstFAT = numberOf<std::uint64_t>(t[7]);
    row.secondFAT = numberOf<std::uint64_t>(t[8]);
    row.TotalSectors = numberOf<std::uint64_t>(t[9]);
    row.PartType = fileSystemKind(t[10]);
    row.EndSector = numberOf<std::uint64_t>(t[11]);
    return row;
}

std::string driveText(const results::PartitionContextRow& row) {
    if (row.driveVolumePath.empty()) return std::to_string(row.Drive);
    return std::string(kVolumeDriveStart) + row.driveVolumePath + std::string(kVolumeDriveEnd);
}

void readDrive(const std::string& text, results::PartitionContextRow& row) {
    if (text.size() > kVolumeDriveStart.size() + kVolumeDriveEnd.size() && text.starts_with(kVolumeDriveStart) &&
        text.ends_with(kVolumeDriveEnd)) {
        row.driveVolumePath =
            text.substr(kVolumeDriveStart.size(), text.size() - kVolumeDriveStart.size() - kVolumeDriveEnd.size());
        return;
    }
    row.Drive = numberOf<std::uint32_t>(text);
}

}  // namespace

void writeFileSystemTable(ArchiveWriter& out, const std::vector<FatSystemRow>& rows) {
    out.writeQ64(rows.size());
    for (const auto& row : rows)
        for (const auto& text : storedTexts(row)) out.writeStr(text);
}

bool readFileSystemTable(ArchiveReader& in, std::vector<FatSystemRow>& rows) {
    rows.clear();
    std::uint64_t count = 0;
    if (!in.readQ64(count)) return false;
    // The count is not trusted for an allocation: rows grow as they are read,
    // and a count beyond the data ends at the first text that is missing.
    for (std::uint64_t i = 0; i < count; ++i) {
        std::array<std::string, kStoredFileSystemColumns> texts;
        for (auto& text : texts)
            if (!in.readStr(text)) return false;
        rows.push_back(rowOfTexts(texts));
    }
    return true;
}

void writePartitionContextTable(ArchiveWriter& out, const std::vector<results::PartitionContextRow>& rows) {
    out.writeD32(static_cast<std::uint32_t>(rows.size()));
    for (const auto& row : rows) {
        out.writeStr(driveText(row));
        out.writeStr(std::to_string(row.Part));
        out.writeStr(std::to_string(row.St_Sec));
        out.writeStr(std::to_string(row.End_Sec));
        out.writeStr(std::to_string(row.Clus0));
        out.writeStr(std::to_string(row.Drive_E_Sec));
    }
}

bool readPartitionContextTable(ArchiveReader& in, std::vector<results::PartitionContextRow>& rows) {
    rows.clear();
    std::uint32_t count = 0;
    if (!in.readD32(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::array<std::string, 6> texts;
        for (auto& text : texts)
            if (!in.readStr(text)) return false;
        results::PartitionContextRow row;
        readDrive(texts[0], row);
        row.Part = numberOf<std::uint32_t>(texts[1]);
        row.St_Sec = numberOf<std::uint64_t>(texts[2]);
        row.End_Sec = numberOf<std::uint64_t>(texts[3]);
        row.Clus0 = numberOf<std::uint64_t>(texts[4]);
        row.Drive_E_Sec = numberOf<std::uint64_t>(texts[5]);
        rows.push_back(std::move(row));
    }
    return true;
}

}  // namespace salvage::scanlog
