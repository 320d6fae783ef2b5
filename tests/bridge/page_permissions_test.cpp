/*
 * Pins down the page permission table from two sides. The first test walks each granted operation
 * and checks its grants, then the totals and the opener scope; the second takes names the
 * operation catalogue knows and expects them to be absent from the table. Granting or dropping an
 * operation changes the expected counts, which have to be edited along with it.
 */
#include "manifest/page_permissions.h"
#include "shell/bridge/operation_catalogue.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform::shell;

TEST(PagePermissionTable, GrantsTheOperationsOfEachFacilityToMainOnOwnAssetsAndLoopbackHttp) {
    const auto table = quarn::page_permission_table();

    std::map<std::string, int> per_facility;
    for (const auto& [name, grants] : table.allowed) {
        ++per_facility[std::string(facility_of(name))];
        EXPECT_NE(find_operation(name), nullptr) << name << " is not an operation the shell knows";
        // Ends the test on a wrong length, since the loop below indexes three grants and would
        // read past a shorter list.
        ASSERT_EQ(grants.size(), 3u) << name;
        const std::pair<GrantOrigin, std::string> expected[] = {
            {GrantOrigin::OwnAssets, ""},
            {GrantOrigin::Remote, "http://127.0.0.1:*"},
            {GrantOrigin::Remote, "http://localhost:*"},
        };
        // Compared by position, so the same three grants in another order fail too.
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(grants[i].origin, expected[i].first) << name;
            EXPECT_EQ(grants[i].remote_pattern, expected[i].second) << name;
            EXPECT_EQ(grants[i].windows, std::vector<std::string>{"main"}) << name;
            EXPECT_TRUE(grants[i].page_views.empty()) << name;
            EXPECT_FALSE(grants[i].scope.has_value()) << name;
        }
    }
    EXPECT_EQ(table.allowed.size(), 97u);
    const std::map<std::string, int> counts = {{"app", 8},     {"event", 4},     {"image", 5}, {"menu", 22},
                                               {"path", 8},    {"resources", 1}, {"tray", 12}, {"webview", 4},
                                               {"window", 28}, {"dialog", 3},    {"opener", 2}};
    // The numbers per facility add up to the 97 above; comparing whole maps also catches a
    // facility that is granted but not listed here.
    EXPECT_EQ(per_facility, counts);
    EXPECT_TRUE(table.denied.empty());

    ASSERT_EQ(table.scopes.size(), 1u);
    const auto& opener = table.scopes.at("opener");
    EXPECT_EQ(opener.allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    EXPECT_TRUE(opener.deny.empty());
}

TEST(PagePermissionTable, LeavesOutWhatChangesWindowsOrViewsRunsProgramsOrTouchesFiles) {
    const auto table = quarn::page_permission_table();
    for (const char* name : {"window.set_title",    "window.set_size",  "window.set_position",
                             "window.minimize",     "window.maximize",  "window.show",
                             "window.hide",         "window.set_focus", "window.close",
                             "window.create",       "window.destroy",   "webview.create",
                             "webview.navigate",    "webview.set_zoom", "webview.clear_browsing_data",
                             "opener.open_path",    "process.spawn",    "process.spawn_sidecar",
                             "process.write_stdin", "process.kill",     "process.shell_open",
                             "fs.read_file",        "fs.write_file"}) {
        // A misspelt name would be absent from the table as well, so without this check the next
        // one could pass for nothing.
        EXPECT_NE(find_operation(name), nullptr)
            << name << " should be known, so that it is refused by the table";
        EXPECT_FALSE(table.allowed.contains(name)) << name;
    }
}
