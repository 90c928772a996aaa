#include "fs/time_fields.h"

namespace salvage::fs {

TimeFields timeFields(const FileTime& time) {
    switch (time.form) {
        case FileTime::Form::Fat:
            return {time.fatDate, time.fatTime | std::uint64_t{time.tenMs} << 16 | std::uint64_t{time.utcOffset} << 24};
        case FileTime::Form::Windows:
            return {time.windows, 0};
        case FileTime::Form::None:
            break;
    }
    return {};
}

FileTime timeFromFields(FileSystemKind kind, std::uint64_t date, std::uint64_t time) {
    const auto low16 = [](std::uint64_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); };
    switch (kind) {
        case FileSystemKind::Ntfs:
            return FileTime::windowsTime(date);
        case FileSystemKind::Exfat:
            return FileTime::exfat(low16(date), low16(time), static_cast<std::uint8_t>(time >> 16),
                                   static_cast<std::uint8_t>(time >> 24));
        default:
            break;
    }
    return FileTime::fat(low16(date), low16(time));
}

}  // namespace salvage::fs
