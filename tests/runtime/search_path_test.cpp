/*
 * Tables for three functions that work on text alone: login_path_from_output() finds a search path
 * in what a login shell printed, merge_search_path() joins it with the program's own, and
 * same_directory() compares two entries. The directories named need not exist.
 */
#include "runtime/search_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quarn;

TEST(SearchPath, LoginPathIsTheTrimmedTextAfterTheLastMarker) {
    // Text before the last marker is ignored, even if it holds another marker. Trimming includes
    // Unicode blanks such as U+3000 and U+00A0, and invalid bytes become U+FFFD. If nothing is
    // left after trimming, there is no path.
    const struct {
        std::string output;
        std::optional<std::string> path;
    } cases[] = {
        {"__QUARN_PATH__/usr/bin:/bin", "/usr/bin:/bin"},
        {"Welcome! say __QUARN_PATH__/not/this\nmotd\n__QUARN_PATH__/opt/tool/bin:/usr/bin",
         "/opt/tool/bin:/usr/bin"},
        {"__QUARN_PATH__  /usr/bin \n\r\n", "/usr/bin"},
        {"__QUARN_PATH__\u3000/usr/bin\u00a0", "/usr/bin"},
        {"__QUARN_PATH__/opt/\xff/bin", "/opt/\uFFFD/bin"},
        {"__QUARN_PATH__ \n", std::nullopt},
        {"no answer at all", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(login_path_from_output(c.output), c.path) << c.output;
}

TEST(SearchPath, MergePutsTheLoginShellFirstAndChangesPathOnlyWhenNeeded) {
    const struct {
        std::optional<std::string_view> login;
        std::string_view own;
        // Empty means that the program's own path can stay as it is.
        std::optional<std::string> merged;
    } cases[] = {
        {"/opt/tool/bin:/usr/bin", "/usr/bin:/bin", "/opt/tool/bin:/usr/bin:/bin"},
        {"/usr/bin:/bin", "/usr/bin:/bin", std::nullopt},
        {std::nullopt, "/usr/bin::/usr/bin/", "/usr/bin"},
        {std::nullopt, "", std::nullopt},
        {std::nullopt, "/usr/bin:/bin", std::nullopt},
        {"/usr//bin/:/sbin", "/usr/bin:/bin", "/usr//bin/:/sbin:/bin"},
        {"/a::/a/./", "", "/a"},
        {"bin", "./bin:bin", "bin:./bin"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merge_search_path(c.login, c.own), c.merged) << c.own;
}

TEST(SearchPath, DirectoriesAreComparedComponentByComponent) {
    // Repeated slashes, trailing slashes and "." inside a path make no difference. A leading "./"
    // does, ".." is not resolved, and letter case counts.
    const struct {
        std::string_view a, b;
        bool same;
    } cases[] = {
        {"/usr/bin", "/usr/bin/", true},
        {"/usr/bin", "/usr//bin", true},
        {"/usr/bin", "/usr/./bin/.", true},
        {"//usr/bin", "/usr/bin", true},
        {"./bin", "bin", false},
        {".", "./", true},
        {"/usr/bin", "usr/bin", false},
        {"/usr/bin", "/usr/bin/..", false},
        {"/usr/bin", "/usr/Bin", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(same_directory(c.a, c.b), c.same) << c.a << " vs " << c.b;
}
