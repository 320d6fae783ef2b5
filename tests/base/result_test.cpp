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
    EXPECT_TRUE(value_of_error_type);

    Result<void> done;
    EXPECT_TRUE(done);
    Result<void> not_done = fail(Error::from_errno("open x", ENOENT));
    ASSERT_FALSE(not_done);
    EXPECT_EQ(not_done.error().message(), "open x: No such file or directory");
}
