#pragma once
// Names of carved photos and clips by the date they were taken:
// "2019-06-14_15-02-33_Canon EOS 80D.jpg" in "2019/2019-06/" under the
// output root. The camera model comes from the disk: it is made safe before
// it becomes part of a name.

#include <ctime>
#include <string>
#include <string_view>

#include "formats/media_date.h"

namespace salvage::search::signature {

// The longest camera model kept in a name.
inline constexpr std::size_t kMaxModelChars = 48;

// `raw` made fit for a file name: only printable ASCII is kept (anything
// else, control characters and bytes of other encodings included, becomes
// "_", tabs too), the path separators "/" and "\" and the characters other systems
// refuse in names (: * ? " < > |) become "-", runs of blanks become one,
// ".." becomes ".", blanks and dots are trimmed from both ends, and the
// result is cut to kMaxModelChars. Empty when nothing is left.
std::string safeNamePart(std::string_view raw);

struct DatedName {
    std::string folder;     // "2019/2019-06"
    std::string stem;       // "2019-06-14_15-02-33_Canon EOS 80D"
    std::string extension;  // "jpg"
};

// `typeKey` is the type row's key ("JPG").
DatedName datedName(const formats::MediaDate& taken, std::string_view model, std::string_view typeKey);

// The file name for the `n`-th file of the same stem: the stem for 1, then
// "_2", "_3", ...
std::string numberedName(const DatedName& name, unsigned n);

// The date as a time stamp: local time unless the format said UTC.
std::time_t timeOf(const formats::MediaDate& taken);

}  // namespace salvage::search::signature
