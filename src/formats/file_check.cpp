#include "formats/file_check.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/file_end.h"
#include "formats/jpeg_decode.h"

namespace salvage::formats {

namespace {

// The extensions that are checked, each with the rule it is checked by. A
// type whose rule cannot tell its intact files apart stays out: FLAC (frames
// carry no lengths, its end is never known), HTML (a page need not close its
// tags), and the camera raws (CR2 NEF ARW ORF RW2 RAF CR3), whose makers'
// own blocks the TIFF and box walks were never calibrated on.
struct CheckedType {
    std::string_view extension;
    std::string_view rule;
    bool decode = false;  // the entropy-coded data is decoded too (JPEG)
};
// clang-format off
constexpr std::array kChecked{
    CheckedType{"JPG", "JPG", true}, CheckedType{"JPEG", "JPG", true}, CheckedType{"JPE", "JPG", true},
    CheckedType{"JFIF", "JPG", true},
    CheckedType{"PNG", "PNG"}, CheckedType{"GIF", "GIF"}, CheckedType{"BMP", "BMP"},
    CheckedType{"TIF", "TIF"}, CheckedType{"TIFF", "TIF"}, CheckedType{"DNG", "DNG"},
    CheckedType{"PSD", "PSD"}, CheckedType{"WEBP", "WEBP"}, CheckedType{"HEIC", "HEIC"},
    CheckedType{"AVI", "AVI"}, CheckedType{"WAV", "WAV"},
    CheckedType{"MP4", "MP4"}, CheckedType{"MOV", "MOV"}, CheckedType{"3GP", "3GP"}, CheckedType{"M4V", "M4V"},
    CheckedType{"M4A", "M4A"},
    CheckedType{"MKV", "MKV"}, CheckedType{"WEBM", "WEBM"}, CheckedType{"ASF", "ASF"}, CheckedType{"WMV", "WMV"},
    CheckedType{"FLV", "FLV"}, CheckedType{"MPG", "MPG"}, CheckedType{"MPEG", "MPG"}, CheckedType{"MTS", "MTS"},
    CheckedType{"M2TS", "M2TS"}, CheckedType{"OGG", "OGG"}, CheckedType{"MP3", "MP3"},
    CheckedType{"PDF", "PDF"}, CheckedType{"RTF", "RTF"}, CheckedType{"XML", "XML"},
    CheckedType{"DOC", "DOC"}, CheckedType{"XLS", "XLS"}, CheckedType{"PPT", "PPT"},
    CheckedType{"ZIP", "ZIP"}, CheckedType{"DOCX", "DOCX"}, CheckedType{"XLSX", "XLSX"},
    CheckedType{"PPTX", "PPTX"}, CheckedType{"ODT", "ODT"}, CheckedType{"ODS", "ODS"}, CheckedType{"ODP", "ODP"},
    CheckedType{"7Z", "7Z"}, CheckedType{"RAR", "RAR"}, CheckedType{"GZ", "GZ"}, CheckedType{"SQLITE", "SQLITE"},
};
// clang-format on

// Zeros stand after the listed size, so that a rule sees the file end there
// as on a disk where free space follows it; formats that only what follows
// them can close (a transport stream, gzip members) end at the listed size,
// and a structure that goes on past it runs into the zeros.
constexpr std::uint64_t kPadding = 4096;

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

const CheckedType* checkedType(std::string_view fileName) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return nullptr;
    const std::string_view extension = fileName.substr(dot + 1);
    for (const auto& type : kChecked) {
        if (type.extension.size() != extension.size()) continue;
        if (std::equal(extension.begin(), extension.end(), type.extension.begin(),
                       [](char a, char b) { return upper(a) == b; }))
            return &type;
    }
    return nullptr;
}

// The file's bytes up to its listed size, then kPadding zeros. A read of the
// data that comes back short is remembered: the file cannot be read whole.
class ListedBytes final : public ByteSource {
public:
    ListedBytes(ByteSource& data, std::uint64_t size) : data_(data), size_(size) {}

    std::size_t read(std::uint64_t offset, std::uint8_t* out, std::size_t count) override {
        if (offset >= size_ + kPadding) return 0;
        std::size_t done = 0;
        if (offset < size_) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset));
            const std::size_t got = std::min(data_.read(offset, out, want), want);
            if (got < want) {
                short_ = true;
                return got;
            }
            done = got;
        }
        const auto zeros =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, size_ + kPadding - (offset + done)));
        std::memset(out + done, 0, zeros);
        return done + zeros;
    }

    bool cameShort() const { return short_; }

private:
    ByteSource& data_;
    std::uint64_t size_;
    bool short_ = false;
};

bool blank(std::uint8_t c) { return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Whether the bytes from `from` to the listed size are all zeros or white
// space: padding after the format's end, not more data.
bool blankTail(ListedBytes& bytes, std::uint64_t from, std::uint64_t size) {
    ByteReader reader(bytes, size);
    for (std::uint64_t pos = from; pos < size;) {
        const auto blk = reader.block(pos);
        if (blk.empty()) return false;
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(blk.size(), size - pos));
        if (!std::all_of(blk.begin(), blk.begin() + static_cast<std::ptrdiff_t>(n), blank)) return false;
        pos += n;
    }
    return true;
}

}  // namespace

std::string_view fileCheckName(FileCheck check) {
    switch (check) {
        case FileCheck::Intact:
            return "intact";
        case FileCheck::Damaged:
            return "damaged";
        case FileCheck::Unchecked:
            break;
    }
    return "unchecked";
}

bool checksFileName(std::string_view fileName) { return checkedType(fileName) != nullptr; }

FileCheck checkFileBytes(std::string_view fileName, ByteSource& data, std::uint64_t size) {
    const CheckedType* type = checkedType(fileName);
    if (type == nullptr || size == 0) return FileCheck::Unchecked;
    ListedBytes bytes(data, size);
    const FileEnd end = findFileEnd(type->rule, bytes, size + kPadding);
    if (bytes.cameShort()) return FileCheck::Damaged;
    switch (end.verdict) {
        case EndVerdict::NotAFile:
            return FileCheck::Damaged;
        case EndVerdict::Unknown:
            return end.undecided ? FileCheck::Unchecked : FileCheck::Damaged;
        case EndVerdict::Complete:
            break;
    }
    // The structure goes on into the zeros after the listed size: the file
    // was cut short.
    if (end.length > size) return FileCheck::Damaged;
    FileCheck check = FileCheck::Intact;
    if (type->decode && decodeJpeg(bytes, end.length) == JpegDecode::Damaged) return FileCheck::Damaged;
    if (end.length < size && !blankTail(bytes, end.length, size)) {
        // More data after the format's end (a trailer some writers add, or
        // another file's bytes): the check cannot say what it is.
        check = FileCheck::Unchecked;
    }
    if (bytes.cameShort()) return FileCheck::Damaged;
    return check;
}

}  // namespace salvage::formats
