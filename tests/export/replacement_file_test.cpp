#include "http/replacement_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::http::ReplacementFile;

namespace {

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void put(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::span<const std::byte> bytes(const std::string& text) {
    return std::as_bytes(std::span(text));
}

std::vector<fs::path> entries(const fs::path& directory) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(directory))
        found.push_back(entry.path().filename());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(ReplacementFile, CommitReplacesTheTargetWithNewFilePermissions) {
    quarn_test::TempDir dir;
    fs::path target = dir.path() / "export.zip";
    put(target, "old contents that are longer");
    ::chmod(target.c_str(), 0600);
    mode_t previous = ::umask(027);

    auto file = ReplacementFile::create(target);
    ::umask(previous);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->write(bytes("new ")));
    ASSERT_TRUE(file->write(bytes("bytes")));
    EXPECT_EQ(contents(target), "old contents that are longer");
    ASSERT_TRUE(file->commit());

    EXPECT_EQ(contents(target), "new bytes");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
    EXPECT_EQ(entries(dir.path()), std::vector<fs::path>{"export.zip"});
}

TEST(ReplacementFile, AFileNeverCommittedLeavesNothingBehind) {
    quarn_test::TempDir dir;
    fs::path target = dir.path() / "export.zip";
    put(target, "precious");
    {
        auto file = ReplacementFile::create(target);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(bytes("partial")));
        EXPECT_TRUE(fs::exists(file->temporary_path()));
        EXPECT_EQ(file->temporary_path().parent_path(), dir.path());
    }
    EXPECT_EQ(contents(target), "precious");
    EXPECT_EQ(entries(dir.path()), std::vector<fs::path>{"export.zip"});
}

TEST(ReplacementFile, ASymbolicLinkIsReplacedNotItsTarget) {
    quarn_test::TempDir dir;
    fs::create_directory(dir.path() / "elsewhere");
    fs::path pointed = dir.path() / "elsewhere" / "real.zip";
    put(pointed, "untouched");
    fs::path link = dir.path() / "link.zip";
    fs::create_symlink(pointed, link);

    auto file = ReplacementFile::create(link);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(bytes("saved")));
    ASSERT_TRUE(file->commit());

    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(contents(link), "saved");
    EXPECT_EQ(contents(pointed), "untouched");
}

TEST(ReplacementFile, FailuresCarryTheSystemsTextAndLeaveNoTemporaryFile) {
    quarn_test::TempDir dir;
    auto missing_directory = ReplacementFile::create(dir.path() / "missing" / "export.zip");
    ASSERT_FALSE(missing_directory);
    EXPECT_EQ(missing_directory.error().message(), "No such file or directory");

    // Root ignores permission bits, so a file stands where a directory must be.
    put(dir.path() / "plain", "");
    auto not_a_directory = ReplacementFile::create(dir.path() / "plain" / "export.zip");
    ASSERT_FALSE(not_a_directory);
    EXPECT_EQ(not_a_directory.error().message(), "Not a directory");

    fs::create_directory(dir.path() / "taken.zip");
    auto file = ReplacementFile::create(dir.path() / "taken.zip");
    ASSERT_TRUE(file);
    auto committed = file->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message(), "Is a directory");
    EXPECT_EQ(entries(dir.path()), (std::vector<fs::path>{"plain", "taken.zip"}));
}

TEST(ReplacementFile, WritesUnderTheExactBytesOfLongAndNonUtf8Names) {
    quarn_test::TempDir dir;
    for (std::string name : {std::string("caf\xe9-\xff.zip"), std::string(255, 'n')}) {
        fs::path target = dir.path() / name;
        auto file = ReplacementFile::create(target);
        ASSERT_TRUE(file) << file.error().message();
        ASSERT_TRUE(file->write(bytes(name)));
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(contents(target), name);
    }
    EXPECT_EQ(entries(dir.path()).size(), 2u);
}

} // namespace
