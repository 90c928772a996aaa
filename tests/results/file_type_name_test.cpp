#include "common/file_type_name.h"

#include <gtest/gtest.h>

namespace salvage::results {
namespace {

TEST(FileTypeName, NamesByExtension) {
    struct Case {
        const char* name;
        const char* type;
    };
    const Case cases[] = {
        {"Letter.DocX", "Microsoft Word File"},
        {"index.html", "Web file"},
        {"backup.tar", "TAR File"},
        {"README", "File"},
        {"photo.JPEG", "Image File"},
        {"notes.txt", "Text file"},
        {"run.log", "Text file"},
        {"slides.pps", "Microsoft Power Point File"},
        {"archive.tar.gz", "Winzip File"},  // only the last extension counts
        {"main.c", "C++ file"},
        {"x.h", "Header file"},
        {"clip.3g2", "Video File"},
        {"card.contact", "Contact File"},
        {"data.xyz", "XYZ File"},
        {"trailing.", "File"},            // a dot with nothing after it
        {"v1.2 final", "2 FINAL File"},  // whatever follows the last dot
        {"caf\xC3\xA9.\xC3\xA9x", "\xC3\xA9X File"},  // non-ASCII letters are kept as they are
    };
    for (const auto& c : cases) EXPECT_EQ(fileTypeName(c.name), c.type) << c.name;
}

}  // namespace
}  // namespace salvage::results
