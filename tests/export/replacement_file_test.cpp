/*
 * Checks that a file is replaced all at once or not at all: data goes to a temporary file, and the
 * target changes only on commit. The first tests call create, write and commit in this process and
 * then list the directory to show that no temporary file is left. The last test needs root,
 * because it runs the replacing tool as nobody, through SharedDirectory, to meet real permission
 * failures. There a target in a directory closed to nobody is written in place, by way of a
 * staging directory.
 */
#include "http/replacement_file.h"

#include "file_text.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using platform::http::ReplacementFile;

namespace {

using quarn_test::entries_in;
using quarn_test::read_file;
using quarn_test::write_file;

// The span only points into `text`. A temporary string passed here lives until the end of the full
// expression, which is long enough for a write call.
std::span<const std::byte> bytes(const std::string& text) {
    return std::as_bytes(std::span(text));
}

TEST(ReplacementFile, CommitReplacesTheTargetKeepingItsModeAndOwner) {
    quarn_test::TempDir dir;
    fs::path target = dir.path() / "export.zip";
    write_file(target, "old contents that are longer");
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    // Root may give the new file away; any other user gets what it may.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }

    auto file = ReplacementFile::create(target);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->write(bytes("new ")));
    ASSERT_TRUE(file->write(bytes("bytes")));
    // Both writes have succeeded, yet a reader of the target still sees the old contents until
    // commit.
    EXPECT_EQ(read_file(target), "old contents that are longer");
    ASSERT_TRUE(file->commit());

    EXPECT_EQ(read_file(target), "new bytes");
    struct stat replaced {};
    ASSERT_EQ(::stat(target.c_str(), &replaced), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(replaced.st_mode & 07777, 0600u);
    if (root) {
        EXPECT_EQ(replaced.st_uid, 65534u);
        EXPECT_EQ(replaced.st_gid, 65534u);
    }
    EXPECT_EQ(entries_in(dir.path()), std::vector<fs::path>{"export.zip"});
}

TEST(ReplacementFile, ANewFileGetsNewFilePermissions) {
    quarn_test::TempDir dir;
    fs::path target = dir.path() / "export.zip";
    // A new file's usual 0666 less the umask 027 gives 0640. The umask belongs to the whole
    // process, so it is put back before an assertion can leave the test.
    mode_t previous = ::umask(027);
    auto file = ReplacementFile::create(target);
    ::umask(previous);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_TRUE(file->commit());
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640));
}

TEST(ReplacementFile, AFileNeverCommittedLeavesNothingBehind) {
    quarn_test::TempDir dir;
    fs::path target = dir.path() / "export.zip";
    write_file(target, "precious");
    {
        // The inner scope destroys `file` without a commit, and that alone must remove the
        // temporary file.
        auto file = ReplacementFile::create(target);
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(bytes("partial")));
        EXPECT_TRUE(fs::exists(file->temporary_path()));
        // The temporary file sits beside its target because a rename works only within one file
        // system.
        EXPECT_EQ(file->temporary_path().parent_path(), dir.path());
    }
    EXPECT_EQ(read_file(target), "precious");
    EXPECT_EQ(entries_in(dir.path()), std::vector<fs::path>{"export.zip"});
}

TEST(ReplacementFile, ASymbolicLinkIsReplacedNotItsTarget) {
    quarn_test::TempDir dir;
    fs::create_directory(dir.path() / "elsewhere");
    fs::path pointed = dir.path() / "elsewhere" / "real.zip";
    write_file(pointed, "untouched");
    fs::path link = dir.path() / "link.zip";
    fs::create_symlink(pointed, link);

    auto file = ReplacementFile::create(link);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(bytes("saved")));
    ASSERT_TRUE(file->commit());

    // Renaming over a symbolic link replaces the link itself, so the file it pointed to keeps its
    // contents.
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(read_file(link), "saved");
    EXPECT_EQ(read_file(pointed), "untouched");
}

TEST(ReplacementFile, FailuresCarryTheSystemsTextAndLeaveNoTemporaryFile) {
    quarn_test::TempDir dir;
    auto missing_directory = ReplacementFile::create(dir.path() / "missing" / "export.zip");
    ASSERT_FALSE(missing_directory);
    EXPECT_EQ(missing_directory.error().message(), "No such file or directory");
    EXPECT_EQ(missing_directory.error().operation(), "open");

    // Root ignores permission bits, so a file stands where a directory must be.
    write_file(dir.path() / "plain", "");
    auto not_a_directory = ReplacementFile::create(dir.path() / "plain" / "export.zip");
    ASSERT_FALSE(not_a_directory);
    EXPECT_EQ(not_a_directory.error().message(), "Not a directory");

    fs::create_directory(dir.path() / "taken.zip");
    // Creating succeeds even though the target is a directory; the clash shows only when commit
    // tries to rename a file over it.
    auto file = ReplacementFile::create(dir.path() / "taken.zip");
    ASSERT_TRUE(file);
    auto committed = file->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().message(), "Is a directory");
    EXPECT_EQ(committed.error().operation(), "rename");
    // `file` is still alive here, so the failed commit itself has removed the temporary file, not
    // the destructor.
    EXPECT_EQ(entries_in(dir.path()), (std::vector<fs::path>{"plain", "taken.zip"}));
}

TEST(ReplacementFile, WritesUnderTheExactBytesOfLongAndNonUtf8Names) {
    quarn_test::TempDir dir;
    // The first name is not valid UTF-8. The second has 255 bytes, the usual Linux limit for one
    // name, so a temporary name made by lengthening the target's would fail.
    for (std::string name : {std::string("caf\xe9-\xff.zip"), std::string(255, 'n')}) {
        fs::path target = dir.path() / name;
        auto file = ReplacementFile::create(target);
        ASSERT_TRUE(file) << file.error().message();
        ASSERT_TRUE(file->write(bytes(name)));
        ASSERT_TRUE(file->commit());
        EXPECT_EQ(read_file(target), name);
    }
    EXPECT_EQ(entries_in(dir.path()).size(), 2u);
}

// A directory of the user's where another user's program may run: the test
// binaries may sit where that user cannot reach.
struct SharedDirectory {
    quarn_test::TempDir dir;
    // Initialized from `dir`, which therefore has to be declared first.
    fs::path tool = dir.path() / "replace_file_tool";

    SharedDirectory() {
        fs::permissions(dir.path(), fs::perms(0755));
        fs::copy_file(REPLACE_FILE_TOOL, tool);
        fs::permissions(tool, fs::perms(0755));
    }

    // Runs the tool as nobody; its error text, empty on success.
    std::string replace_as_nobody(const fs::path& target, const fs::path& staging, const std::string& data) {
        fs::path errors = dir.path() / "errors";
        // The single quotes keep "new export" one argument, so no argument may itself contain a
        // single quote. The shell opens the error file before setpriv changes the user, so nobody
        // needs no right to create it.
        std::string command = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + tool.string() +
                              " '" + target.string() + "' '" + staging.string() + "' '" + data + "' 2>" +
                              errors.string();
        int status = std::system(command.c_str());
        std::string text = read_file(errors);
        fs::remove(errors);
        // A failure that printed nothing becomes "failed", since an empty string means success to
        // the callers.
        return status == 0 ? "" : text.empty() ? "failed" : text;
    }
};

void give_to_nobody(const fs::path& path) {
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
}

// Makes `target` a file of nobody's, mode 0600, holding `older`; has nobody
// save a new export over it; it must then hold the new export and still be
// nobody's, with mode 0600.
void expect_replaced_as_nobody(SharedDirectory& shared, const fs::path& target, const fs::path& staging,
                               const std::string& older) {
    write_file(target, older);
    give_to_nobody(target);
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    EXPECT_EQ(shared.replace_as_nobody(target, staging, "new export"), "") << target;
    EXPECT_EQ(read_file(target), "new export");
    struct stat replaced {};
    ASSERT_EQ(::stat(target.c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, 0600u);
    EXPECT_EQ(replaced.st_uid, 65534u);
}

// Permission bits stop only users other than root: the saving runs as nobody.
TEST(ReplacementFile, AsAnotherUserAFileInADirectoryItCannotWriteIsCopiedInPlace) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    SharedDirectory shared;
    fs::path locked = shared.dir.path() / "locked";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms(0755)); // root's: nobody creates nothing here
    fs::path home = shared.dir.path() / "home";
    fs::create_directory(home);
    give_to_nobody(home);
    // Neither .cache nor app exists yet; nobody owns `home` and so can create both.
    fs::path staging = home / ".cache" / "app";

    // An older, longer export of nobody's, mode 0600, where nobody may write
    // the file but not the directory: copied over in place.
    expect_replaced_as_nobody(shared, locked / "writable.zip", staging,
                              "an older export, longer than the new one");
    // is_empty throws for a missing path, so this shows that the staging directory was made and
    // that its temporary file is gone.
    EXPECT_TRUE(fs::is_empty(staging));

    fs::path not_writable = locked / "root.zip";
    write_file(not_writable, "root's");
    // Nobody may write neither this file nor its directory, so both ways of saving are closed. The
    // newline comes from the tool's own printing.
    EXPECT_EQ(shared.replace_as_nobody(not_writable, staging, "new export"), "Permission denied\n");
    EXPECT_EQ(read_file(not_writable), "root's");
    EXPECT_EQ(entries_in(locked), (std::vector<fs::path>{"root.zip", "writable.zip"}));

    // In a directory it may write, the file is replaced and keeps its mode.
    expect_replaced_as_nobody(shared, home / "own.zip", staging, "older");
}

} // namespace
