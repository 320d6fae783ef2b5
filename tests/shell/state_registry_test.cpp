/*
 * Checks that StateRegistry keeps a single value per type. manage() builds the value and reports
 * whether it was the first of its type, and get() and try_get() find it again. They differ for an
 * unregistered type: try_get() gives null, while get() ends the process.
 */
#include "shell/state_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using platform::shell::StateRegistry;

namespace {
struct Counter {
    // With no default constructor, a Counter can only be made from the argument handed to
    // manage().
    explicit Counter(int start) : value(start) {}
    int value;
};
struct NeverRegistered {};
} // namespace

TEST(StateRegistry, KeepsOneValuePerTypeAtAStableAddress) {
    StateRegistry registry;
    EXPECT_EQ(registry.try_get<Counter>(), nullptr);
    EXPECT_TRUE(registry.manage<Counter>(1));
    EXPECT_TRUE(registry.manage<std::string>("text"));
    Counter* first = &registry.get<Counter>();

    // A second registration of the same type changes nothing.
    EXPECT_FALSE(registry.manage<Counter>(2));
    EXPECT_EQ(&registry.get<Counter>(), first);
    EXPECT_EQ(registry.get<Counter>().value, 1);
    EXPECT_EQ(registry.get<std::string>(), "text");
    EXPECT_EQ(registry.try_get<Counter>(), first);
}

TEST(StateRegistry, ConcurrentRegistrationsLeaveExactlyOneWinner) {
    StateRegistry registry;
    std::vector<std::thread> threads;
    std::atomic<int> winners = 0;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            if (registry.manage<Counter>(i))
                ++winners;
        });
    for (auto& t : threads)
        t.join();
    // Read after the joins, so the count is final. Eight threads compete with different start
    // values, and one alone may be told that it registered.
    EXPECT_EQ(winners, 1);
    EXPECT_NE(registry.try_get<Counter>(), nullptr);
}

TEST(StateRegistryDeathTest, LookingUpAnUnregisteredTypeEndsTheProcess) {
    StateRegistry registry;
    // EXPECT_DEATH runs the lookup in a child process, so the test itself survives. The .* leaves
    // room for the namespace in front of the type's name.
    EXPECT_DEATH(registry.get<NeverRegistered>(), "state not registered: .*NeverRegistered");
}
