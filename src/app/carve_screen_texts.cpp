#include "app/carve_screen_texts.h"

#include "app/mode_layout.h"

namespace salvage::app {

using search::signature::CarveEnd;

std::string carveModeName(SearchMode mode, const ProductProfile& profile) {
    switch (mode) {
        case SearchMode::Photo:
            return "Photo";
        case SearchMode::Video:
            return "Video";
        default:
            return profile.signatureModeLabel;
    }
}

std::string destinationLabelText(const std::string& productTitle) {
    return "Browse path where the recovered data will be saved by " + productTitle;
}

std::string recoveryModeText(const std::string& modeName) { return "Recovery Mode: " + modeName + " Search"; }

std::string destinationPageStatus(const std::string& programBaseName, const std::string& modeName) {
    std::string text = programBaseName.size() < 18 ? "\n" : "";
    return text + "The recovered data is saved in folder: " + programBaseName + "  >> " + modeName +
           " Search, in selected location by user.";
}

std::vector<std::pair<std::string, std::string>> informationRows(const CarveSearchSummary& s) {
    std::vector<std::pair<std::string, std::string>> rows{{"1. Search Type : ", s.modeName + " Search"}};
    const std::string start = std::to_string(s.startSector);
    const std::string end = std::to_string(s.endSector);
    if (s.kind == DriveItemKind::Disk) {
        rows.insert(rows.end(), {{"2. Start Sector : ", start}, {"3. End Sector : ", end}, {"4. Drive : ", s.drive}});
    } else {
        rows.insert(rows.end(), {{"2. Partition Type : ", s.partitionType},
                                 {"3. Start Sector : ", start},
                                 {"4. End Sector : ", end},
                                 {"5. Drive : ", s.drive}});
    }
    return rows;
}

bool carvedWhole(CarveEnd end) { return end == CarveEnd::Format; }

std::string carveEndShortText(CarveEnd end) {
    switch (end) {
        case CarveEnd::Format:
            return "Whole file";
        case CarveEnd::NextHeader:
            return "Cut at next file";
        case CarveEnd::MaximumSize:
            return "Cut at size limit";
        case CarveEnd::RangeEnd:
            return "Cut at range end";
    }
    return {};
}

std::string carveEndLongText(CarveEnd end) {
    switch (end) {
        case CarveEnd::Format:
            return "The file's own structure gave its end: the file is whole.";
        case CarveEnd::NextHeader:
            return "The file's end was not found; it was cut where the next file starts. It may be damaged or hold "
                   "data of other files.";
        case CarveEnd::MaximumSize:
            return "The file's end was not found; it was cut at the largest size of its type. It may be damaged or "
                   "hold data of other files.";
        case CarveEnd::RangeEnd:
            return "The file's end was not found before the search range ended or the search was stopped. It may be "
                   "incomplete.";
    }
    return {};
}

std::string carvedFileShortText(const search::signature::CarvedFile& file) {
    std::string text = carveEndShortText(file.end);
    if (file.pieces > 1) text += " (" + std::to_string(file.pieces) + " pieces)";
    return text;
}

std::string carvedFileLongText(const search::signature::CarvedFile& file) {
    std::string text = carveEndLongText(file.end);
    if (file.pieces > 1)
        text += " It was put back together from " + std::to_string(file.pieces) +
                " pieces that lay apart on the disk, joined where its data decodes on to its end.";
    return text;
}

}  // namespace salvage::app
