/*
 * Picks the end rule for a type by its extension, runs it over a ByteReader bounded by the limit,
 * and tidies the rule's answer before a caller sees it. The table is constant and nothing is kept
 * between calls. Rules may return fields that don't fit their verdict; findFileEnd clears these,
 * so the promises made in FileEnd hold in one place for every format.
 */
#include "formats/file_end.h"

#include <array>

#include "formats/file_ends/file_end_rules.h"

namespace salvage::formats {

namespace {

// Extensions that share a rule are listed one by one: the definitions name
// the generic type (ZIP, DOC, MP4, TIF) and a rule may refine it.
// clang-format off
constexpr std::array kRules{
    FileEndRuleEntry{"JPG", jpegEnd},
    FileEndRuleEntry{"PNG", pngEnd}, FileEndRuleEntry{"GIF", gifEnd}, FileEndRuleEntry{"BMP", bmpEnd},
    FileEndRuleEntry{"AVI", riffEnd}, FileEndRuleEntry{"WAV", riffEnd}, FileEndRuleEntry{"WEBP", riffEnd},
    FileEndRuleEntry{"MP4", isoBmffEnd}, FileEndRuleEntry{"MOV", isoBmffEnd}, FileEndRuleEntry{"3GP", isoBmffEnd},
    FileEndRuleEntry{"M4V", isoBmffEnd}, FileEndRuleEntry{"M4A", isoBmffEnd}, FileEndRuleEntry{"HEIC", isoBmffEnd},
    FileEndRuleEntry{"CR3", isoBmffEnd},
    FileEndRuleEntry{"PDF", pdfEnd},
    FileEndRuleEntry{"ZIP", zipEnd}, FileEndRuleEntry{"DOCX", zipEnd}, FileEndRuleEntry{"XLSX", zipEnd},
    FileEndRuleEntry{"PPTX", zipEnd}, FileEndRuleEntry{"ODT", zipEnd}, FileEndRuleEntry{"ODS", zipEnd},
    FileEndRuleEntry{"ODP", zipEnd},
    FileEndRuleEntry{"TIF", tiffEnd}, FileEndRuleEntry{"CR2", tiffEnd}, FileEndRuleEntry{"NEF", tiffEnd},
    FileEndRuleEntry{"ARW", tiffEnd}, FileEndRuleEntry{"DNG", tiffEnd}, FileEndRuleEntry{"ORF", tiffEnd},
    FileEndRuleEntry{"RW2", tiffEnd}, FileEndRuleEntry{"RAF", rafEnd},
    FileEndRuleEntry{"MKV", matroskaEnd}, FileEndRuleEntry{"WEBM", matroskaEnd},
    FileEndRuleEntry{"SQLITE", sqliteEnd},
    FileEndRuleEntry{"GZ", gzipEnd},
    FileEndRuleEntry{"OGG", oggEnd},
    FileEndRuleEntry{"MP3", mp3End},
    FileEndRuleEntry{"FLAC", flacEnd},
    FileEndRuleEntry{"7Z", sevenZipEnd}, FileEndRuleEntry{"RAR", rarEnd},
    FileEndRuleEntry{"DOC", ole2End}, FileEndRuleEntry{"XLS", ole2End}, FileEndRuleEntry{"PPT", ole2End},
    FileEndRuleEntry{"PSD", psdEnd},
    FileEndRuleEntry{"ASF", asfEnd}, FileEndRuleEntry{"WMV", asfEnd},
    FileEndRuleEntry{"FLV", flvEnd},
    FileEndRuleEntry{"MPG", mpegPsEnd}, FileEndRuleEntry{"MTS", mpegTsEnd}, FileEndRuleEntry{"M2TS", mpegTsEnd},
    FileEndRuleEntry{"RTF", rtfEnd}, FileEndRuleEntry{"XML", xmlEnd}, FileEndRuleEntry{"HTML", htmlEnd},
};
// clang-format on

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII letters alone are folded, so the result doesn't depend on the locale; "Jpg" equals "JPG".
bool sameExtension(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// Takes the view by value, so the caller's copy keeps its dot. Just one leading dot is dropped:
// ".jpg" finds jpegEnd, "a.jpg" finds nothing.
FileEndRule ruleFor(std::string_view extension) {
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    // The first matching row wins, so a second row for the same extension would never be reached.
    for (const auto& entry : kRules)
        if (sameExtension(entry.extension, extension)) return entry.rule;
    return nullptr;
}

}  // namespace

// The span views a table with static storage, so it stays valid after the call.
std::span<const FileEndRuleEntry> fileEndRules() { return kRules; }

// A rule is no promise of a length: flacEnd, for one, never answers Complete.
bool hasFileEndRule(std::string_view extension) { return ruleFor(extension) != nullptr; }

FileEnd findFileEnd(std::string_view extension, ByteSource& source, std::uint64_t limit) {
    const FileEndRule rule = ruleFor(extension);
    if (rule == nullptr || limit == 0) return unknownEnd();
    ByteReader reader(source, limit);
    FileEnd end = rule(reader);
    // Set from the reader whatever the rule put there, and before the length check below, whose
    // fresh unknown end leaves it false.
    end.undecided = end.verdict == EndVerdict::Unknown && reader.undecided();
    // An empty or overlong length is not cut to fit: with limit 100, a Complete of 140 becomes a
    // plain Unknown and loses its refined extension.
    if (end.verdict == EndVerdict::Complete && (end.length == 0 || end.length > limit)) return unknownEnd();
    if (end.verdict != EndVerdict::Complete) end.length = 0;
    // Two cases meet here. A decided verdict loses both fields; an Unknown whose heldUntil lies
    // beyond the limit keeps pastLimit but claims no held bytes.
    if (end.verdict != EndVerdict::Unknown || end.heldUntil > limit) {
        end.pastLimit = end.pastLimit && end.verdict == EndVerdict::Unknown;
        end.heldUntil = 0;
    }
    // A false header names no type; an unknown end may still have learnt one
    // (an M4A whose end lies past the limit).
    if (end.verdict == EndVerdict::NotAFile) end.refinedExtension.clear();
    // ruleFor stripped only its own copy; without this, ".ZIP" would not match a refined "ZIP"
    // below.
    if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
    if (sameExtension(end.refinedExtension, extension)) end.refinedExtension.clear();
    return end;
}

}  // namespace salvage::formats
