#pragma once

#include "child.h"
#include "deadline.h"
#include "desktop_driver.h"
#include "desktop_session.h"
#include "file_text.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace e2e_test {

using guard_test::Child;
using quarn_test::read_file;

inline const std::filesystem::path client_program = QUARN_BIN_DIR "/quarn-client";

// The whole client, started in a private desktop session with the stand-in
// service beside it. Its log is HOME/quarn/logs/client.log.
class WholeClient : public ::testing::Test {
  protected:
    explicit WholeClient(quarn_test::DisplayServer server = quarn_test::DisplayServer::Xvfb)
        : session(server) {
        // The test displays have no GPU; WebKit's compositing would paint
        // nothing there.
        setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", 1);
        setenv("SHELL", "/bin/sh", 1);
    }

    std::filesystem::path log_file() const { return session.home() / "quarn" / "logs" / "client.log"; }
    std::string log() const { return read_file(log_file()); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    bool wait_for_log(const std::string& text,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
        return quarn_test::wait_until([&] { return logged(text); }, limit);
    }

    std::unique_ptr<Child> launch(const std::filesystem::path& program = client_program,
                                  std::map<std::string, std::optional<std::string>> environment = {}) {
        Child::Options options;
        options.argv = {program.string(), "--ignored", "argument"};
        options.environment = std::move(environment);
        options.working_directory = session.home();
        return std::make_unique<Child>(options);
    }

    // Starts the client with the service serving `html` at / instead of its
    // own page.
    std::unique_ptr<Child> launch_with_page(const std::string& html) {
        const auto page = session.home() / "page.html";
        std::ofstream(page, std::ios::binary) << html;
        return launch(client_program, {{"STANDIN_PAGE_FILE", page.string()}});
    }

    // A copy of the client with `script` beside it as its service; the
    // script may exec the stand-in service, whose path is in $STANDIN.
    std::filesystem::path client_with_service(const std::string& script) {
        const auto directory = session.home() / "custom";
        std::filesystem::create_directories(directory);
        std::filesystem::copy_file(client_program, directory / "quarn-client",
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(directory / "quarn") << "#!/bin/sh\nSTANDIN=" << QUARN_BIN_DIR "/quarn\n" << script;
        std::filesystem::permissions(directory / "quarn", std::filesystem::perms::owner_all |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::group_exec |
                                                              std::filesystem::perms::others_read |
                                                              std::filesystem::perms::others_exec);
        return directory / "quarn-client";
    }

    // The service's address text as the log names it ("" before it is chosen).
    std::string service_address() const {
        const std::string text = log();
        const std::string marker = "selected local service address ";
        const auto at = text.find(marker);
        if (at == std::string::npos)
            return "";
        const auto start = at + marker.size();
        return text.substr(start, text.find('\n', start) - start);
    }

    // Waits until the service has answered a request for `target` (a path and
    // query), as its request lines in the log tell.
    bool wait_for_request(const std::string& target) const {
        return wait_for_log("request: GET " + target + " -> ");
    }

    static bool service_alive(pid_t pid) { return pid > 0 && kill(pid, 0) == 0; }

    // The children of `parent`, from each of its threads' lists.
    static std::vector<pid_t> children_of(pid_t parent) {
        std::vector<pid_t> found;
        std::error_code ignored;
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(parent) + "/task", ignored)) {
            std::istringstream children(read_file(task.path() / "children"));
            for (pid_t child; children >> child;)
                found.push_back(child);
        }
        return found;
    }

    // The service: the process named quarn among the client's children (the
    // page engine's processes) and theirs (the service's guardian).
    static pid_t service_pid(pid_t client) {
        for (const pid_t child : children_of(client)) {
            if (read_file("/proc/" + std::to_string(child) + "/comm") == "quarn\n")
                return child;
            for (const pid_t grandchild : children_of(child))
                if (read_file("/proc/" + std::to_string(grandchild) + "/comm") == "quarn\n")
                    return grandchild;
        }
        return -1;
    }

    quarn_test::DesktopSession session;
};

} // namespace e2e_test
