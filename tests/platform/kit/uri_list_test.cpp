// The files of a dropped URI list: local file URIs only, decoded, in order.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kit/uri_list.h"
#include "platform/os/codepage.h"

namespace {

std::vector<SOUI::SStringW> Files(std::vector<std::string> uris) {
    std::vector<const char*> list;
    for (const std::string& u : uris) list.push_back(u.c_str());
    list.push_back(nullptr);
    return pressa::kit::LocalFilesOfUris(list.data());
}

TEST(UriList, TakesLocalFilesAndLeavesEverythingElse) {
    const std::string self = std::string("file://") + g_get_host_name() + "/srv/self.png";
    const std::vector<SOUI::SStringW> files = Files({
        "file:///home/u/a.jpg",
        "file:///home/u/%E6%8A%A5%E5%91%8A%202.docx",  // escaped UTF-8 and a blank
        "https://example.com/b.png",                   // not a file
        "file://otherhost.example/c.png",              // another machine's file
        "file://localhost/home/u/d.gif",
        self,
        "not a uri",
    });
    const std::vector<SOUI::SStringW> expected = {L"/home/u/a.jpg", L"/home/u/报告 2.docx", L"/home/u/d.gif",
                                                  L"/srv/self.png"};
    EXPECT_EQ(files, expected);
}

TEST(UriList, NamesThatAreNotUtf8KeepTheirBytes) {
    // "测试.jpg" in GBK bytes, and bytes that never start UTF-8.
    const std::vector<SOUI::SStringW> files = Files({"file:///d/%B2%E2%CA%D4.jpg", "file:///d/%FF%FE"});
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(pressa::os::WideToNameBytes(files[0]), "/d/\xb2\xe2\xca\xd4.jpg");
    EXPECT_EQ(pressa::os::WideToNameBytes(files[1]), "/d/\xff\xfe");
}

TEST(UriList, NothingForAnEmptyOrMissingList) {
    EXPECT_TRUE(Files({}).empty());
    EXPECT_TRUE(pressa::kit::LocalFilesOfUris(nullptr).empty());
}

}  // namespace
