/*
 * Checks how Result tells success from failure and how Error composes its texts, including the
 * details kept from a failed system call.
 */
#include "base/result.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace platform;

TEST(Result, HoldsValueOrError) {
    Result<int> ok = 7;
    ASSERT_TRUE(ok);
    EXPECT_EQ(*ok, 7);

    Result<std::string> failed = fail(Error("broken"));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "broken");

    // A value of the error's own type stays a value.
    Result<Error> value_of_error_type = Error("a value");
    // Only the wrapper made by fail marks a failure, so a bare Error converts to a value like any
    // other type.
    EXPECT_TRUE(value_of_error_type);

    // With no value to hold, a default-constructed Result<void> means success.
    Result<void> done;
    EXPECT_TRUE(done);
    Result<void> not_done = fail(Error("not done"));
    ASSERT_FALSE(not_done);
    EXPECT_EQ(not_done.error().message(), "not done");
}

// The expected texts are the C library's untranslated ones. The errno number is taken from the
// macro because its value differs between systems.
TEST(Error, FromASystemCallKeepsTheCallAndErrnoButShowsTheSystemsText) {
    const Error bound = Error::from_syscall("bind", EADDRINUSE);
    EXPECT_EQ(bound.message(), "Address already in use");
    EXPECT_EQ(bound.operation(), "bind");
    EXPECT_EQ(bound.code(), EADDRINUSE);
    EXPECT_EQ(bound.detail(), "bind: Address already in use (errno " + std::to_string(EADDRINUSE) + ")");

    // A named subject goes before the system's text, where users read it too.
    const Error started = Error::from_syscall("execve", ENOENT, "/opt/x/tool");
    EXPECT_EQ(started.message(), "/opt/x/tool: No such file or directory");
    EXPECT_EQ(started.detail(),
              "execve: /opt/x/tool: No such file or directory (errno " + std::to_string(ENOENT) + ")");

    // Without a system call behind it, detail is the message alone, with no prefix or errno
    // suffix.
    const Error plain("broken");
    EXPECT_EQ(plain.operation(), "");
    EXPECT_EQ(plain.code(), 0);
    EXPECT_EQ(plain.detail(), "broken");
}
