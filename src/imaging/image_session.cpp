/*
 * Copies a byte range of a device into an image file, with a map file that records progress so
 * that a later run can go on. prepare checks the paths, the range, an existing map and the free
 * space, and opens the image only after that. run joins source, sink and map in a RescueEngine and
 * gives it a callback that saves the map. failureText words the result for the user.
 */
#include "imaging/image_session.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "imaging/mapfile_format.h"
#include "platform/block_file.h"
#include "platform/free_space.h"
#include "platform/image_file.h"
#include "storage/format_size.h"

namespace salvage::imaging {

namespace {

// The selection of the source, as the engine sees it: position 0 is its first byte.
class RangeSource final : public RescueSource {
public:
    // Keeps a reference to the file, which therefore has to stay open as long as this object is
    // used.
    RangeSource(const platform::BlockFile& file, std::uint64_t first, std::uint64_t size)
        : file_(file), first_(first), size_(size), sector_(file.logicalSectorSize()) {}

    // Shifts the position by the start of the range: with first_ 1048576, pos 512 is read at
    // 1049088. Nothing here clips to size_, so the caller stays within size().
    SourceRead read(std::uint64_t pos, void* buffer, std::size_t length) override {
        const platform::BlockRead got = file_.readAt(first_ + pos, buffer, length);
        return SourceRead{got.bytes, got.error};
    }
    std::uint64_t size() const override { return size_; }
    std::uint32_t sectorSize() const override { return sector_; }

private:
    const platform::BlockFile& file_;
    std::uint64_t first_;
    std::uint64_t size_;
    std::uint32_t sector_;
};

// Lets the engine write to a platform::ImageFile through its own interface; the int results are
// passed on unchanged. The file is borrowed, not owned.
class FileSink final : public ImageSink {
public:
    explicit FileSink(platform::ImageFile& file) : file_(file) {}
    int writeAt(std::uint64_t pos, const void* data, std::size_t length) override {
        return file_.writeAt(pos, data, length);
    }
    int setSize(std::uint64_t size) override { return file_.setSize(size); }
    int sync() override { return file_.sync(); }
    void startWriteback(std::uint64_t pos, std::size_t length) override { file_.startWriteback(pos, length); }

private:
    platform::ImageFile& file_;
};

std::string timeText(std::time_t t) {
    // localtime_r fills this local struct, so no static buffer is shared between threads.
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Any error while looking counts as not there, because the error_code form does not throw.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

// Member order matters: source refers to *file and sink to *image. Members are destroyed in
// reverse order, so each adapter goes before the file it refers to.
struct ImageSession::Parts {
    ImageRequest request;
    platform::DeviceHandle file;
    std::unique_ptr<RangeSource> source;
    std::unique_ptr<platform::ImageFile> image;
    std::unique_ptr<FileSink> sink;
    std::string startTime;
};

std::string defaultMapPath(const std::string& imagePath) { return imagePath + ".map"; }

// Empty means there is room, and an exact fit is enough: 1000 bytes needed with 1000 free passes,
// with 999 free it is refused.
std::string roomRefusal(const std::string& imagePath, std::uint64_t needed, std::uint64_t free) {
    if (free >= needed) return {};
    return fmt::format(
        "not enough room for the image {}: it may need {} bytes more ({}) and the drive has {} bytes free; areas of "
        "zeros are written sparse and take no room, but the rest of the source may hold data all through",
        imagePath, needed, storage::formatSize(needed), free);
}

// Only the pointer moves, so the references between the parts stay valid.
ImageSession::ImageSession(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
// Defined here because unique_ptr can delete Parts only where the struct is complete.
ImageSession::~ImageSession() = default;

// On refusal returns null with the reason in error; on success error is left untouched.
std::unique_ptr<ImageSession> ImageSession::prepare(const ImageRequest& request, std::string& error) {
    auto parts = std::make_unique<Parts>();
    parts->request = request;
    const std::string& imagePath = request.imagePath;
    const std::string mapPath = request.mapPath.empty() ? defaultMapPath(imagePath) : request.mapPath;

    // Both paths are checked before anything is opened, as writing to the source could destroy the
    // data to be saved.
    if (platform::onSourceStorage(request.sourcePath, imagePath)) {
        error = fmt::format("refusing to write the image {} onto {}, the device being imaged: choose another drive",
                            imagePath, request.sourcePath);
        return nullptr;
    }
    if (platform::onSourceStorage(request.sourcePath, mapPath)) {
        error = fmt::format("refusing to write the map {} onto {}, the device being imaged: choose another drive",
                            mapPath, request.sourcePath);
        return nullptr;
    }
    // Compared as absolute, normalised paths, so "a/../disk.img" and "disk.img" count as the same
    // file.
    if (std::filesystem::absolute(mapPath).lexically_normal() ==
        std::filesystem::absolute(imagePath).lexically_normal()) {
        error = "the map and the image must be two files";
        return nullptr;
    }

    Error openError;
    parts->file = platform::BlockFile::open(request.sourcePath, &openError, platform::BlockFileOptions{true});
    if (!parts->file) {
        error = fmt::format("cannot open {}: {}", request.sourcePath, openError.detail);
        return nullptr;
    }
    const std::uint64_t deviceSize = parts->file->size();
    const std::uint32_t sector = parts->file->logicalSectorSize();
    // Without an end byte the range runs to the end of the device.
    const std::uint64_t end = request.endByte.value_or(deviceSize);
    // Both ends must lie on sector boundaries and the range must not be empty. With sectors of
    // 512, 1024..4096 gives 3072 bytes, while 1000..4096 and 1024..1024 are refused.
    if (request.firstByte % sector != 0 || end % sector != 0 || end > deviceSize || request.firstByte >= end) {
        error = fmt::format("the range {}..{} does not fit {} ({} bytes in sectors of {})", request.firstByte, end,
                            request.sourcePath, deviceSize, sector);
        return nullptr;
    }
    const std::uint64_t size = end - request.firstByte;
    parts->source = std::make_unique<RangeSource>(*parts->file, request.firstByte, size);

    // The map: an existing one is gone on with, and then the image must be there.
    RescueMap map(size);
    bool resumed = false;
    if (exists(mapPath)) {
        std::string text;
        int code = 0;
        if (!platform::readSmallFile(mapPath, text, code)) {
            error = fmt::format("cannot read the map {}: {}", mapPath, std::strerror(code));
            return nullptr;
        }
        MapfileParse parsed = parseMapfile(text);
        if (!parsed.map) {
            error = fmt::format("cannot use the map {}: {}", mapPath, parsed.error);
            return nullptr;
        }
        // Only a map larger than the range is refused. A smaller one is extended below, for
        // instance from 4096 to 8192 bytes.
        if (parsed.map->size() > size) {
            error = fmt::format("the map {} covers {} bytes but the source has {}: it belongs to another device",
                                mapPath, parsed.map->size(), size);
            return nullptr;
        }
        map = std::move(*parsed.map);
        map.extendTo(size);
        resumed = true;
    }
    const bool imageExists = exists(imagePath);
    // Without a map nothing tells which parts of an existing image were copied, so it is left as
    // it is.
    if (!resumed && imageExists) {
        error = fmt::format("the image {} exists and has no map {}: give its map with --map to go on, or remove it",
                            imagePath, mapPath);
        return nullptr;
    }
    // A map with no finished bytes loses nothing when the image is missing, so that case goes on
    // with a new image.
    if (resumed && !imageExists && map.bytesWith(BlockStatus::Finished) > 0) {
        error = fmt::format("the map {} says {} bytes were copied but the image {} is not there", mapPath,
                            map.bytesWith(BlockStatus::Finished), imagePath);
        return nullptr;
    }
    // Finished bytes are not counted again: a range of 1000 bytes with 400 finished needs 600.
    const std::uint64_t needed = size - map.bytesWith(BlockStatus::Finished);
    // When no figure for the free space is given, the check is skipped and the job goes on.
    if (const auto free = platform::freeBytesAt(std::filesystem::absolute(imagePath).parent_path().string())) {
        if (std::string refusal = roomRefusal(imagePath, needed, *free); !refusal.empty()) {
            error = std::move(refusal);
            return nullptr;
        }
    }
    // Opened after all the checks above, so a job they refuse does not create an image.
    parts->image = platform::ImageFile::open(imagePath, !imageExists, &openError);
    if (!parts->image) {
        error = fmt::format("cannot open the image {}: {}", imagePath, openError.detail);
        return nullptr;
    }
    parts->sink = std::make_unique<FileSink>(*parts->image);
    // Taken anew in each session, also when an earlier map is resumed.
    parts->startTime = timeText(std::time(nullptr));

    auto session = std::unique_ptr<ImageSession>(new ImageSession(std::move(parts)));
    session->map_ = std::move(map);
    session->mapPath_ = mapPath;
    session->resumed_ = resumed;
    return session;
}

// Returns when the engine is done. The save callback captures local references, which is sound
// because the engine lives only inside this call.
RescueResult ImageSession::run(RescueProgress& progress) {
    Parts& p = *parts_;
    auto save = [this, &p](const RescueMap& map) {
        // The header is made afresh at each save: the start time stays the same and the last field
        // is the current time.
        MapfileHeader header{p.request.commandLine, p.startTime, timeText(std::time(nullptr))};
        return platform::replaceFileAtomically(mapPath_, formatMapfile(map, header));
    };
    RescueEngine engine(*p.source, *p.sink, map_, p.request.options, progress, save);
    return engine.run();
}

// A read alignment above one byte is taken as the sign of direct reading.
bool ImageSession::directRead() const { return parts_->file->readAlignment() > 1; }
std::uint32_t ImageSession::sectorSize() const { return parts_->file->logicalSectorSize(); }

std::string ImageSession::failureText(const RescueResult& result) const {
    const Parts& p = *parts_;
    // A result without an error number would read as "Success", so the text of EIO is used
    // instead.
    const char* reason = std::strerror(result.error != 0 ? result.error : EIO);
    switch (result.outcome) {
        case RescueOutcome::SourceUnreadable:
            return fmt::format(
                "cannot read {}: its first sector and every sector tried across it failed ({}); the "
                "device may be dead, disconnected or not the one meant",
                p.request.sourcePath, reason);
        case RescueOutcome::SourceLost:
            return fmt::format(
                "{} went away during imaging ({}); the map {} keeps what was done: run the same command "
                "again to go on",
                p.request.sourcePath, reason, mapPath_);
        case RescueOutcome::WriteFailed:
            return fmt::format("cannot write the image {}: {}", p.request.imagePath, reason);
        case RescueOutcome::MapFailed:
            return fmt::format("cannot write the map {}: {}", mapPath_, reason);
        // Outcomes that are not one of these failures give an empty text.
        default:
            return {};
    }
}

}  // namespace salvage::imaging
