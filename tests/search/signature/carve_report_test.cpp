// report.html from entries whose names and paths hold what a disk can put
// in them: everything is escaped or percent-encoded, links stay relative,
// and files fall into photos by month, videos, other files and duplicates.

#include "search/signature/carve_report.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace salvage::search::signature {
namespace {

ReportEntry entry(std::string path, std::string type, std::optional<formats::MediaDate> taken = std::nullopt) {
    ReportEntry e;
    e.relativePath = path;
    e.name = path.substr(path.rfind('/') + 1);
    e.type = std::move(type);
    e.size = 2048;
    e.taken = taken;
    return e;
}

TEST(CarveReport, NamesFromTheDiskAreEscapedAndLinksStayRelative) {
    std::vector<ReportEntry> entries = {
        entry("2019/2019-06/<img src=x onerror=alert(1)> \"q\" 'a' & b.jpg", "JPG", formats::MediaDate{2019, 6, 1}),
        entry("General/MP4/MP400001.MP4", "MP4"),
        entry("General/ZIP/ZIP00001.ZIP", "ZIP"),
    };
    ReportEntry folded = entry("", "JPG");
    folded.name = "GNDR00009.JPG";
    folded.duplicateOf = entries[0].relativePath;
    entries.push_back(folded);
    const std::string html = carveReportHtml(entries);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_EQ(html.find("\"q\""), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt; &quot;q&quot; &#39;a&#39; &amp; b.jpg"), std::string::npos);
    EXPECT_NE(html.find("src=\"2019/2019-06/%3Cimg%20src%3Dx%20onerror%3Dalert%281%29%3E%20%22q%22%20%27a%27%20%26%20"
                        "b.jpg\""),
              std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("://"), std::string::npos);
    EXPECT_NE(html.find("<h3>2019-06</h3>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Photos (1)</h2>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Videos (1)</h2>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Other files (1)</h2>"), std::string::npos);
    EXPECT_NE(html.find("<h2>Duplicates folded (1)</h2>"), std::string::npos);
    EXPECT_NE(html.find("<td>GNDR00009.JPG</td>"), std::string::npos);
}

TEST(CarveReport, UrlPathsAndEscapes) {
    EXPECT_EQ(urlPath("2019/2019-06/a b_c.d~e.jpg"), "2019/2019-06/a%20b_c.d~e.jpg");
    EXPECT_EQ(urlPath("x#y?z%\xc3\xa9"), "x%23y%3Fz%25%C3%A9");
    EXPECT_EQ(htmlEscape("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;");
}

TEST(CarveReport, APhotoPutTogetherFromPiecesSaysHowMany) {
    CarvedFile whole;
    whole.path = "/dest/2019/2019-06/a.jpg";
    whole.name = "a.jpg";
    whole.extension = "JPG";
    whole.taken = formats::MediaDate{2019, 6, 1};
    CarvedFile joined = whole;
    joined.path = "/dest/2019/2019-06/b.jpg";
    joined.name = "b.jpg";
    joined.pieces = 3;
    EXPECT_FALSE(reportEntryOf(whole, "/dest").pieces);
    const ReportEntry entry = reportEntryOf(joined, "/dest");
    EXPECT_EQ(entry.relativePath, "2019/2019-06/b.jpg");
    ASSERT_TRUE(entry.pieces);
    EXPECT_EQ(*entry.pieces, 3u);
    EXPECT_NE(carveReportHtml({reportEntryOf(whole, "/dest"), entry}).find("3 pieces"), std::string::npos);
}

TEST(CarveReport, PhotosByMonthThenNameUndatedLastVideosByDate) {
    std::vector<ReportEntry> entries = {
        entry("General/JPG/JPG00003.JPG", "JPG"),
        entry("2020/2020-01/c.jpg", "JPG", formats::MediaDate{2020, 1, 5}),
        entry("2019/2019-06/b.jpg", "JPG", formats::MediaDate{2019, 6, 1}),
        entry("General/JPG/JPG00001.JPG", "JPG"),
        entry("2019/2019-06/a.jpg", "JPG", formats::MediaDate{2019, 6, 1}),
        entry("General/MP4/MP400002.MP4", "MP4"),
        entry("2018/2018-02/v.mp4", "MP4", formats::MediaDate{2018, 2, 1}),
    };
    const std::string html = carveReportHtml(entries);
    std::vector<std::size_t> at;
    for (const char* text : {"<h3>2019-06</h3>", ">a.jpg<", ">b.jpg<", "<h3>2020-01</h3>", ">c.jpg<", "<h3>No date</h3>",
                             ">JPG00001.JPG<", ">JPG00003.JPG<", ">v.mp4<", ">MP400002.MP4<"}) {
        at.push_back(html.find(text));
        ASSERT_NE(at.back(), std::string::npos) << text;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
    EXPECT_NE(html.find("<p>7 files written, 0 duplicates not written again.</p>"), std::string::npos);
}

}  // namespace
}  // namespace salvage::search::signature
