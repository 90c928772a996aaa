#include "scanlog/archive_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace salvage::scanlog {

FileSink::~FileSink() { close(); }

void FileSink::noteError(int code) {
    // The failure's own text, at most 255 characters.
    if (error_.empty()) error_ = std::string(std::strerror(code)).substr(0, 255);
}

bool FileSink::open(const std::string& path) {
    close();
    error_.clear();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        noteError(errno);
        return false;
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);  // the archive buffers
    return true;
}

bool FileSink::write(std::span<const std::uint8_t> bytes) {
    if (file_ == nullptr) return false;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        noteError(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

bool FileSink::close() {
    if (file_ == nullptr) return error_.empty();
    const bool ok = std::fclose(file_) == 0;
    if (!ok) noteError(errno != 0 ? errno : EIO);
    file_ = nullptr;
    return ok && error_.empty();
}

FileSource::~FileSource() { close(); }

bool FileSource::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr) return false;
    std::setvbuf(file_, nullptr, _IONBF, 0);
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<std::uint64_t>(st.st_size);
    return true;
}

void FileSource::close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    size_.reset();
    position_ = 0;
    failed_ = false;
}

std::size_t FileSource::read(std::span<std::uint8_t> out) {
    if (file_ == nullptr) return 0;
    const std::size_t n = std::fread(out.data(), 1, out.size(), file_);
    if (n < out.size() && std::ferror(file_)) failed_ = true;
    position_ += n;
    return n;
}

std::optional<std::uint64_t> FileSource::remaining() const {
    if (!size_) return std::nullopt;
    return *size_ > position_ ? *size_ - position_ : 0;
}

}  // namespace salvage::scanlog
