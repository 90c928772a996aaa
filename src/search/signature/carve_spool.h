#pragma once
// Text a carve produces per file (the rows of its listing, the lines of its
// report), kept outside memory until the carve ends, so that what a carve
// holds does not grow with the files it carved: an unnamed temporary file
// (removed by the system when it is closed, also after a crash), or memory
// when no temporary file can be made.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace salvage::search::signature {

class CarveSpool {
public:
    CarveSpool();
    ~CarveSpool();
    CarveSpool(const CarveSpool&) = delete;
    CarveSpool& operator=(const CarveSpool&) = delete;

    void append(std::string_view text);
    // One record, read back whole by nextRecord.
    void appendRecord(std::string_view record);
    std::uint64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Hands everything appended back, in order, in pieces.
    void replay(const std::function<void(std::string_view)>& sink);
    // Reads the records back one by one from the start: false after the
    // last one.
    void rewind();
    bool nextRecord(std::string& record);

private:
    std::size_t readBack(char* out, std::size_t size);

    std::FILE* file_ = nullptr;
    std::string memory_;  // without a temporary file
    std::size_t readAt_ = 0;
    std::uint64_t size_ = 0;
    bool reading_ = false;
};

// Records kept in the order of their keys (records of equal keys in the
// order added), sorted in runs of a bounded size that are merged when read.
class SortedSpool {
public:
    explicit SortedSpool(std::size_t runBytes = 2 << 20) : runBytes_(runBytes) {}
    void add(std::string key, std::string record);
    std::uint64_t count() const { return count_; }
    // Every record, in key order.
    void forEach(const std::function<void(const std::string&)>& sink);

private:
    // Runs kept apart at most: more are merged into one.
    static constexpr std::size_t kMaxRuns = 32;

    void flushRun();
    // Every record of the runs in key order (the first run's first of
    // equal keys).
    void merge(const std::function<void(const std::string& key, const std::string& record)>& sink);

    std::size_t runBytes_;
    std::vector<std::pair<std::string, std::string>> run_;
    std::size_t runSize_ = 0;
    std::vector<std::unique_ptr<CarveSpool>> runs_;
    std::uint64_t count_ = 0;
};

}  // namespace salvage::search::signature
