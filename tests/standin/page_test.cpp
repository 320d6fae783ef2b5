#include "base/utf8.h"
#include "raw_http.h"
#include "standin_process.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

using namespace standin_test;

TEST(StandinPage, OffersItsExportsOnItsOwnAddressAndLinksThatLeaveTheWindow) {
    StandinProcess service;
    ASSERT_TRUE(service.wait_until_listening());
    const Response page = get(service.port(), "/");
    EXPECT_EQ(page.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    ASSERT_TRUE(platform::is_valid_utf8(page.body));
    EXPECT_NE(page.body.find("<html lang=\"zh-CN\">"), std::string::npos);

    const std::string origin = "http://" + service.address();
    std::set<std::string> urls;
    // Must be a named object: sregex_iterator keeps a pointer to the regex while the loop runs.
    const std::regex data_url("data-url=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(page.body.begin(), page.body.end(), data_url);
         it != std::sregex_iterator(); ++it)
        urls.insert((*it)[1]);
    // This loop would pass on an empty set; the contains checks below prove that addresses were
    // found.
    for (const std::string& url : urls)
        EXPECT_TRUE(url.starts_with(origin + "/exports/")) << url;
    // The archives the page offers for saving download.
    for (const std::string path :
         {"/exports/demo-project.tar", "/exports/sized?bytes=16777216", "/exports/empty.tar"}) {
        EXPECT_TRUE(urls.contains(origin + path)) << path;
        EXPECT_EQ(get(service.port(), path).status_line, "HTTP/1.1 200 OK") << path;
    }
    // Offered by the page but not fetched in the loop above, as this address answers 404.
    EXPECT_TRUE(urls.contains(origin + "/exports/missing.tar"));

    // The page reports its load to an address the service answers.
    EXPECT_NE(page.body.find("fetch(\"/api/v1/page-loaded\""), std::string::npos);
    EXPECT_EQ(get(service.port(), "/api/v1/page-loaded").status_line, "HTTP/1.1 204 No Content");

    for (const char* needle :
         {">保存<", "window.__quarnBridge.invoke(\"save_export_archive\", { url, fileName })", "已取消",
          "桥接不可用", "href=\"https://example.com/\" target=\"_blank\"",
          "href=\"mailto:", "window.open(\"https://"}) {
        EXPECT_NE(page.body.find(needle), std::string::npos) << needle;
    }
    // Nothing is fetched from elsewhere.
    for (const char* needle : {"<link", "src=", "@import", "url("}) {
        // A plain text search, so such a string fails the test even inside a script or visible
        // text.
        EXPECT_EQ(page.body.find(needle), std::string::npos) << needle;
    }
}
