#pragma once

#include "child.h"
#include "desktop_driver.h"

#include "deadline.h"
#include "desktop_session.h"
#include "file_text.h"

#include <gtest/gtest.h>

#include <memory>

namespace guard_test {

inline const std::string kClient = QUARN_BIN_DIR "/quarn-client";
inline constexpr const char* kStarting = "starting Quarn client";

// Copies of the whole client in one private desktop session; each runs in
// the session's HOME, so its log is HOME/quarn/logs/client.log.
class ClientSingleInstance : public ::testing::Test {
  protected:
    std::filesystem::path log_file() const { return session.home() / "quarn" / "logs" / "client.log"; }

    std::unique_ptr<Child> launch(Child::Options options = {}) {
        options.argv = {kClient};
        options.working_directory = session.home();
        return std::make_unique<Child>(options);
    }

    std::size_t log_count(const std::string& text) const {
        const std::string log = quarn_test::read_file(log_file());
        std::size_t count = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++count;
        return count;
    }

    // Closes every main window as a person would and waits for the copies to end.
    static void close_and_wait(const std::vector<std::unique_ptr<Child>>& copies) {
        for (const auto& window : visible_windows("^Quarn$"))
            request_close(window);
        for (const auto& copy : copies)
            EXPECT_EQ(copy->wait_for_exit(), 0) << copy->err();
    }

    quarn_test::DesktopSession session;
};

} // namespace guard_test
