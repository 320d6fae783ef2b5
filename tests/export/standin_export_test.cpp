#include "export/save_export_archive.h"

#include "file_text.h"
#include "http_fetch.h"
#include "standin_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using quarn::save_export_archive;

namespace {

using quarn_test::entries_in;
using quarn_test::read_file;
using quarn_test::write_file;

// The lambda holds its own copy of the path, so the chooser stays usable after the argument is
// gone.
quarn::SavePathChooser always(const fs::path& path) {
    return [path](const std::string&) -> platform::Result<std::optional<fs::path>> {
        return std::optional<fs::path>(path);
    };
}

// The stand-in service, built beside the client, serving its exports.
class SaveFromStandin : public testing::Test {
  protected:
    // A fatal failure here keeps the test body from running against a service that is not up.
    void SetUp() override { ASSERT_TRUE(m_service.wait_until_listening()) << m_service.stderr_bytes(); }

    std::string url(const std::string& path) const { return "http://" + m_service.address() + path; }

    // The body as a direct GET gives it, to compare the saved file with.
    std::string fetch(const std::string& path) {
        auto body = quarn_test::fetch_body(url(path));
        EXPECT_TRUE(body) << path;
        return body.value_or("");
    }

    standin_test::StandinProcess m_service;
};

TEST_F(SaveFromStandin, SavesEachExportByteForByteOverAnExistingFile) {
    std::string demo = fetch("/exports/demo-project.tar");
    ASSERT_FALSE(demo.empty());
    constexpr std::size_t sized = 5 * 1024 * 1024 + 3;
    std::string pattern(sized, '\0');
    // Byte i has the value i % 256, so a part that is lost or moved shows up unless the shift is a
    // multiple of 256. The 5242883 bytes also leave an uneven last part.
    for (std::size_t i = 0; i < sized; ++i)
        pattern[i] = static_cast<char>(i % 256);

    struct Case {
        std::string path;
        // Only a reference, to avoid copying megabytes for each case. The strings must outlive the
        // table, which is why even the empty body is a named variable.
        const std::string& expected;
    };
    std::string empty;
    for (const Case& c : {Case{"/exports/demo-project.tar", demo}, Case{"/exports/redirect-local.tar", demo},
                          Case{"/exports/sized?bytes=" + std::to_string(sized), pattern},
                          Case{"/exports/empty.tar", empty}}) {
        quarn_test::TempDir dir;
        fs::path target = dir.path() / "saved.tar";
        write_file(target, "an older file");
        auto answer = save_export_archive(url(c.path), "demo-project.tar", always(target));
        ASSERT_TRUE(answer) << c.path << ": " << answer.error();
        EXPECT_EQ(*answer, nlohmann::json(target.string()));
        EXPECT_TRUE(read_file(target) == c.expected) << c.path;
        // One entry means that no partial or temporary file stayed beside the target.
        EXPECT_EQ(entries_in(dir.path()).size(), 1u) << c.path;
    }
}

TEST_F(SaveFromStandin, FaultyExportsFailWithTheirMessageAndTouchNoFile) {
    struct Case {
        std::string path;
        std::string message; // a prefix when it ends with the full-width colon
    };
    for (const Case& c : {
             Case{"/exports/missing.tar", "下载导出文件失败（HTTP 404 Not Found）"},
             Case{"/exports/truncated.tar", "读取导出文件失败："},
             Case{"/exports/redirect-away.tar", "下载导出文件失败：redirected away from the local service: "
                                                "http://example.com/exports/demo-project.tar"},
         }) {
        // Each fault meets both an absent and an existing target: no entry afterwards means
        // nothing was created, and one entry with the old text means nothing was overwritten.
        for (bool existing : {false, true}) {
            quarn_test::TempDir dir;
            fs::path target = dir.path() / "saved.tar";
            if (existing)
                write_file(target, "an export saved earlier");
            auto answer = save_export_archive(url(c.path), "saved.tar", always(target));
            ASSERT_FALSE(answer) << c.path;
            if (c.message.ends_with("：")) {
                // The detail after the colon is not fixed, but it must be there: the bare prefix
                // fails.
                EXPECT_TRUE(answer.error().starts_with(c.message) && answer.error() != c.message)
                    << c.path << " -> " << answer.error();
            } else {
                EXPECT_EQ(answer.error(), c.message) << c.path;
            }
            EXPECT_EQ(entries_in(dir.path()).size(), existing ? 1u : 0u) << c.path;
            if (existing) {
                EXPECT_EQ(read_file(target), "an export saved earlier") << c.path;
            }
        }
    }
}

} // namespace
