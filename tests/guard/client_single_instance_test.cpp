/*
 * Starts copies of the client in one desktop session and judges by exit codes, error output and
 * their common log how a copy behaves when another process already holds its place.
 */
#include "client_fixture.h"

using namespace guard_test;

namespace {

TEST_F(ClientSingleInstance, SecondCopyWhileTheFirstHasNoWindowChangesNothing) {
    Child::Options slow;
    // 600000 ms is ten minutes, far longer than the test, so the first copy stays in the state
    // without a window.
    slow.environment["STANDIN_LISTEN_DELAY_MS"] = "600000";
    auto first = launch(slow);
    ASSERT_TRUE(quarn_test::wait_until([&] { return log_count("application setup complete") == 1; }))
        << first->err();

    auto second = launch();
    ASSERT_EQ(second->wait_for_exit(), 0) << second->err();
    EXPECT_EQ(second->err(), "");
    EXPECT_EQ(log_count(kStarting), 2u);
    EXPECT_EQ(log_count("application setup complete"), 1u);
    // The first copy goes on starting, still without a window.
    EXPECT_FALSE(first->wait_for_exit(std::chrono::milliseconds(500)));
    EXPECT_TRUE(visible_windows("^Quarn$").empty());
}

TEST_F(ClientSingleInstance, AHandOverNobodyAnswersEndsTheSecondCopyWith101) {
    Child squatter({{GUARD_PROBE, "squat", "app.quarn.client"}, {}, {}});
    // The name must be taken before the client starts, or the client could claim it and run as the
    // first copy.
    ASSERT_TRUE(quarn_test::wait_until([&] { return squatter.out() == "owned\n"; })) << squatter.err();

    auto copy = launch();
    ASSERT_EQ(copy->wait_for_exit(), 101);
    EXPECT_NE(copy->err().find("failed to build Quarn"), std::string::npos) << copy->err();
    EXPECT_EQ(log_count(kStarting), 1u);
    EXPECT_EQ(log_count("quarn sidecar spawned"), 0u);
}

} // namespace
