#include "app/search_advice_texts.h"

#include <fmt/format.h>

namespace salvage::app {

std::string deepAdviceLine(search::DeepAdviceReason reason) {
    switch (reason) {
        case search::DeepAdviceReason::NothingFound:
            return "Basic Search found nothing here: if the volume was formatted or damaged, Deep Search reads every "
                   "sector and finds the files it held.";
        case search::DeepAdviceReason::OnlyPlaceholders:
            return "Basic Search found only folders whose names are gone, as after a format: Deep Search finds the "
                   "files the volume held before.";
        case search::DeepAdviceReason::FreshlyFormatted:
            return "This volume looks freshly formatted (few entries, but its free space holds data): Deep Search "
                   "finds the files it held before.";
    }
    return {};
}

std::string uncoveredDataLine(const search::UncoveredData& space) {
    return fmt::format(
        "Sectors {} to {} of this disk lie in no partition but hold data: Search More Partitions looks there "
        "for a lost partition.",
        space.firstSector, space.endSector - 1);
}

std::vector<SearchChoice> whichSearchChoices() {
    return {
        {"Files deleted (emptied from the trash, Shift+Delete)", "Basic Search",
         "DCIM/100CANON/IMG_0042.JPG deleted from a camera card: select the card's partition, Scan Now."},
        {"Volume formatted, or it asks to be formatted", "Deep Search",
         "A card quick-formatted in the camera: Deep Search on its partition as FAT32 finds the old folders."},
        {"Partition gone (the disk shows as empty or unallocated)", "Search More Partitions",
         "A disk whose partition table was wiped: Search More Partitions, then scan the partition it finds."},
        {"No file system left (overwritten, a raw disk)", "Photo Search or Signature Search",
         "A card whose file system is damaged beyond repair: Photo Search finds each JPEG by its header."},
    };
}

std::string whichSearchHtml() {
    std::string html = fmt::format("<h3>{}</h3><table cellspacing=\"6\">", kWhichSearchTitle);
    for (const SearchChoice& c : whichSearchChoices())
        html += fmt::format("<tr><td><b>{}</b></td><td>&rarr; {}</td></tr><tr><td colspan=\"2\"><i>{}</i></td></tr>",
                            c.situation, c.search, c.example);
    return html + "</table>";
}

}  // namespace salvage::app
