#include "search/signature/carve_types.h"

namespace salvage::search::signature {

std::string_view carveEndName(CarveEnd end) {
    switch (end) {
        case CarveEnd::Format:
            return "format";
        case CarveEnd::NextHeader:
            return "next header";
        case CarveEnd::MaximumSize:
            return "maximum size";
        case CarveEnd::RangeEnd:
            return "range end";
    }
    return "range end";
}

std::string extensionKey(std::string_view extension) {
    // Definitions write the separator first (".jpg"); a bare name has none.
    if (!extension.empty() &&
        !((extension[0] >= '0' && extension[0] <= '9') || (extension[0] >= 'A' && extension[0] <= 'Z') ||
          (extension[0] >= 'a' && extension[0] <= 'z')))
        extension.remove_prefix(1);
    std::string key;
    key.reserve(extension.size());
    for (char c : extension) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
        key += plain ? c : '_';
    }
    if (key.empty()) key.push_back('_');
    return key;
}

std::size_t TypeList::rowOf(std::string_view extension) {
    const std::string key = extensionKey(extension);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].extension == key) return i;
    TypeRow row;
    row.extension = key;
    row.folder = key;
    rows_.push_back(std::move(row));
    return rows_.size() - 1;
}

void TypeList::resetForPass() {
    for (TypeRow& row : rows_) {
        row.count = 0;
        row.folder = row.extension;
    }
}

}  // namespace salvage::search::signature
