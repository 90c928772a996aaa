/*
 * Keeps text out of memory and gives it back in order. A CarveSpool appends to a temporary file,
 * or to a string when there is none, and is read from its start as raw blocks or as records with a
 * length in front. A SortedSpool gathers keyed records, writes each full batch sorted to a spool
 * of its own, and merges those spools when read. Writing and reading share one file position, so
 * reading begins with rewind() and a later append goes back to the end.
 */
#include "search/signature/carve_spool.h"

#include <algorithm>
#include <cstring>
#include <queue>

namespace salvage::search::signature {

CarveSpool::CarveSpool() = default;

CarveSpool::~CarveSpool() {
    if (file_) std::fclose(file_);
}

void CarveSpool::append(std::string_view text) {
    if (text.empty()) return;
    // C requires a seek between reading and writing the same stream; this one also keeps the new
    // text from overwriting old.
    if (reading_) {
        // Appending after reading: back to the end.
        if (file_) std::fseek(file_, 0, SEEK_END);
        reading_ = false;
    }
    // Tried at the first text only: if it fails, memory_ is filled below and the condition no
    // longer holds.
    if (!file_ && memory_.empty() && size_ == 0) file_ = std::tmpfile();
    if (file_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
        // The temporary folder is full: what was spooled so far moves to
        // memory and the rest goes there too.
        std::string kept(static_cast<std::size_t>(size_), '\0');
        // size_ does not count the current text yet, so a part of it that reached the file is not
        // copied; the whole text is appended to memory below.
        std::fflush(file_);
        std::rewind(file_);
        const std::size_t got = std::fread(kept.data(), 1, kept.size(), file_);
        kept.resize(got);
        std::fclose(file_);
        file_ = nullptr;
        memory_ = std::move(kept);
    }
    if (!file_) memory_.append(text);
    size_ += text.size();
}

// The length goes first as four bytes, lowest first: 300 is 2C 01 00 00. Records may therefore
// hold any byte, such as the zero bytes in sort keys, and may be empty, but must stay below 4 GiB.
void CarveSpool::appendRecord(std::string_view record) {
    const auto n = static_cast<std::uint32_t>(record.size());
    const char length[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                            static_cast<char>((n >> 16) & 0xFF), static_cast<char>(n >> 24)};
    append(std::string_view(length, 4));
    append(record);
}

void CarveSpool::rewind() {
    reading_ = true;
    readAt_ = 0;
    if (file_) {
        std::fflush(file_);
        std::rewind(file_);
    }
}

std::size_t CarveSpool::readBack(char* out, std::size_t size) {
    if (file_) return std::fread(out, 1, size, file_);
    const std::size_t n = std::min(size, memory_.size() - readAt_);
    std::memcpy(out, memory_.data() + readAt_, n);
    readAt_ += n;
    return n;
}

void CarveSpool::replay(const std::function<void(std::string_view)>& sink) {
    rewind();
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::size_t got = readBack(buffer.data(), buffer.size());
        if (got == 0) break;
        sink(std::string_view(buffer.data(), got));
    }
}

// Also false when a record is cut short. The bytes are unsigned, and the last is widened before
// its shift, so lengths with high bits set come out right.
bool CarveSpool::nextRecord(std::string& record) {
    unsigned char length[4];
    if (readBack(reinterpret_cast<char*>(length), 4) != 4) return false;
    const std::uint32_t n = length[0] | (length[1] << 8) | (length[2] << 16) | (std::uint32_t{length[3]} << 24);
    record.resize(n);
    return readBack(record.data(), n) == n;
}

void SortedSpool::add(std::string key, std::string record) {
    // Measured before the strings are moved away. The string objects are counted too, so many tiny
    // records also fill a run.
    runSize_ += key.size() + record.size() + 2 * sizeof(std::string);
    run_.emplace_back(std::move(key), std::move(record));
    ++count_;
    if (runSize_ >= runBytes_) flushRun();
}

void SortedSpool::flushRun() {
    if (run_.empty()) return;
    std::stable_sort(run_.begin(), run_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    auto spool = std::make_unique<CarveSpool>();
    for (const auto& [key, record] : run_) {
        spool->appendRecord(key);
        spool->appendRecord(record);
    }
    runs_.push_back(std::move(spool));
    run_.clear();
    runSize_ = 0;
    // Bounds the open temporary files. The merged run becomes the first one, so its records still
    // precede later ones of equal key.
    if (runs_.size() >= kMaxRuns) {
        auto merged = std::make_unique<CarveSpool>();
        merge([&](const std::string& key, const std::string& record) {
            merged->appendRecord(key);
            merged->appendRecord(record);
        });
        runs_.clear();
        runs_.push_back(std::move(merged));
    }
}

void SortedSpool::merge(const std::function<void(const std::string& key, const std::string& record)>& sink) {
    // Of equal keys the earlier run's record first.
    struct Head {
        std::string key;
        std::string record;
        std::size_t run;
    };
    // The queue puts its greatest element on top, so the order is reversed to get the smallest
    // key, and of equal keys the earliest run.
    const auto later = [](const Head& a, const Head& b) { return a.key != b.key ? a.key > b.key : a.run > b.run; };
    std::priority_queue<Head, std::vector<Head>, decltype(later)> heads(later);
    // Each run has at most one record in the queue; a run that is used up adds none.
    const auto pull = [&](std::size_t run) {
        Head h{{}, {}, run};
        if (runs_[run]->nextRecord(h.key) && runs_[run]->nextRecord(h.record)) heads.push(std::move(h));
    };
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        runs_[r]->rewind();
        pull(r);
    }
    while (!heads.empty()) {
        Head h = heads.top();
        heads.pop();
        sink(h.key, h.record);
        pull(h.run);
    }
}

void SortedSpool::forEach(const std::function<void(const std::string&)>& sink) {
    // Nothing was spooled yet, so sorting in memory is enough.
    if (runs_.empty()) {
        std::stable_sort(run_.begin(), run_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : run_) sink(entry.second);
        return;
    }
    // The rest becomes the last run, so the merge sees every record.
    flushRun();
    merge([&](const std::string&, const std::string& record) { sink(record); });
}

}  // namespace salvage::search::signature
