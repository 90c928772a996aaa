#pragma once
// The preview of a file before it is saved: which kind of look its first
// bytes allow (a picture, the first lines of a text, else a hex view), those
// lines as text, and the words of the mark the file list gives it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_row.h"
#include "formats/file_check.h"

namespace salvage::app {

enum class PreviewKind {
    Nothing,  // no bytes to show (a folder, an empty file, no data)
    Picture,  // the bytes begin as a picture the image readers know
    Text,     // the bytes read as text
    Hex,      // any other bytes
};

// What a preview reads at most: the first 4 KiB for a text or hex view, and
// the first 4 MiB of a picture.
inline constexpr std::size_t kPreviewHeadBytes = 4096;
inline constexpr std::size_t kPicturePreviewBytes = std::size_t{4} << 20;
// Lines of a text preview, at most.
inline constexpr std::size_t kPreviewTextLines = 60;

// The kind of preview for a file named `name` whose first bytes are `head`.
// The bytes decide: a picture by its signature (JPEG, PNG, GIF, BMP, TIFF,
// WebP), whatever the name says; text when they hold no NUL, few control
// characters and are UTF-8 (or carry a UTF-16 byte-order mark). Bytes that
// are text in a single-byte code page only count as text when the name has
// a text extension (.txt, .log, .csv, ...); everything else is hex.
PreviewKind previewKindOf(std::string_view name, std::span<const std::uint8_t> head);

// The first `maxLines` lines of a text, as UTF-8: UTF-8 as it is (a byte
// that breaks it becomes U+FFFD), UTF-16 after its byte-order mark, other
// bytes as Windows-1252; CR LF and CR end lines as LF does, a tab stays.
std::vector<std::string> previewTextLines(std::span<const std::uint8_t> head, std::size_t maxLines = kPreviewTextLines);

// A hex view, 16 bytes a line: the offset, the bytes in two groups of eight
// and the printable ASCII ones ("00000000  48 65 ...  |He..|").
std::vector<std::string> hexViewLines(std::span<const std::uint8_t> bytes);

// The check of a file in the words of the file list's Check column:
// "Intact", "Damaged", "Not checked".
const char* fileCheckWord(formats::FileCheck check);

// The mark of a file row for the preview: its check and, for a deleted
// file, that it is deleted or partly overwritten, e.g. "Damaged - deleted,
// partly overwritten: it will not come back whole". "" for a folder row.
std::string previewMarkText(const results::FileRow& row);

}  // namespace salvage::app
