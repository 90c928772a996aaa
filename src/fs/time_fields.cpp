#include "fs/time_fields.h"

#include "fs/driver.h"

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
    if (const Driver* driver = driverFor(kind)) return driver->timeFromFields(date, time);
    // Without a file system the numbers are read as a FAT time.
    return FileTime::fat(static_cast<std::uint16_t>(date & 0xFFFF), static_cast<std::uint16_t>(time & 0xFFFF));
}

}  // namespace salvage::fs
