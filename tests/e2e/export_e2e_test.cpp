#include "whole_client.h"
#include "x11_probe.h"

#include "http_fetch.h"
#include "test_server.h"

#include <algorithm>
#include <sstream>

using namespace e2e_test;

namespace {

// One button over the whole window. The page tells the service how the save
// ended by asking for /saved followed by the path, /cancelled or /failed.
constexpr const char* page = R"HTML(<!doctype html>
<meta charset="utf-8"><title>export</title>
<style>
  html, body { margin: 0; height: 100%; }
  button { width: 100%; height: 100%; font-size: 48px; }
</style>
<button id="save">保存</button>
<script>
  document.getElementById('save').addEventListener('click', async () => {
    try {
      const path = await window.__quarnBridge.invoke('save_export_archive', {
        url: location.origin + '/exports/demo-project.tar', fileName: '演示项目.tar',
      });
      fetch(path === null ? '/cancelled' : '/saved' + path);
    } catch (message) {
      fetch('/failed?' + encodeURIComponent(message));
    }
  });
  window.addEventListener('load', () => fetch('/ready'));
</script>
)HTML";

// The visible windows of the program `pid`, without waiting.
std::vector<std::string> visible_windows_of(pid_t pid) {
    std::istringstream ids(guard_test::xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}));
    std::vector<std::string> found;
    for (std::string id; std::getline(ids, id);)
        found.push_back(id);
    return found;
}

// A visible window of the program `pid` other than the `known` ones, waiting for it.
std::string other_window(pid_t pid, const std::vector<std::string>& known) {
    std::string found;
    quarn_test::wait_until([&] {
        for (const auto& id : visible_windows_of(pid))
            if (std::find(known.begin(), known.end(), id) == known.end())
                found = id;
        return !found.empty();
    });
    return found;
}

quarn_test::X11Probe::WindowId window_number(const std::string& id) {
    return std::stoul(id);
}

struct SaveDialog {
    std::string window; // the client's
    std::string dialog; // "" when none opened
};

// Waits for the client's window, clicks the page's one button and waits for
// the save dialog.
SaveDialog open_save_dialog(quarn_test::X11Probe& probe, pid_t client) {
    const auto window = probe.wait_for_window("Quarn");
    if (!window)
        return {};
    const auto size = probe.size(*window);
    guard_test::click(std::to_string(*window), size.width / 2, size.height / 2);
    return {std::to_string(*window), other_window(client, {std::to_string(*window)})};
}

// The export as the service serves it at `address`.
std::string served_export(const std::string& address) {
    return quarn_test::fetch_body("http://" + address + "/exports/demo-project.tar").value_or("");
}

TEST_F(WholeClient, SavesAnExportThroughTheSaveDialogByteForByte) {
    auto client = launch_with_page(page);
    ASSERT_TRUE(wait_for_request("/ready")) << log() << client->err();
    quarn_test::X11Probe probe;
    const auto [main_window, dialog] = open_save_dialog(probe, client->pid());
    ASSERT_FALSE(dialog.empty()) << log() << client->err();
    const auto target = session.home() / "downloads" / "demo-project.tar";
    std::filesystem::create_directories(target.parent_path());
    guard_test::press(dialog, {"ctrl+a", "type:" + target.string(), "Return"});

    ASSERT_TRUE(wait_for_request("/saved" + target.string())) << log() << client->err();
    const std::string saved = read_file(target);
    const std::string served = served_export(service_address());
    ASSERT_GT(served.size(), 512u);
    EXPECT_EQ(served.substr(257, 5), "ustar");
    EXPECT_TRUE(saved == served) << saved.size() << " bytes saved, " << served.size() << " served";
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, SavingOverAnExistingFileAsksFirstInADialogThatBelongsToTheWindow) {
    const auto target = session.home() / "downloads" / "demo-project.tar";
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << "the user's own file";
    auto client = launch_with_page(page);
    ASSERT_TRUE(wait_for_request("/ready")) << log() << client->err();
    quarn_test::X11Probe probe;
    const auto [main_window, dialog] = open_save_dialog(probe, client->pid());
    ASSERT_FALSE(dialog.empty()) << log() << client->err();
    EXPECT_EQ(probe.transient_for(window_number(dialog)), window_number(main_window));
    guard_test::press(dialog, {"ctrl+a", "type:" + target.string(), "Return"});

    // Declining the question goes back to the dialog and leaves the file alone.
    const std::string question = other_window(client->pid(), {main_window, dialog});
    ASSERT_FALSE(question.empty()) << log() << client->err();
    EXPECT_EQ(probe.transient_for(window_number(question)), window_number(dialog));
    guard_test::press(question, {"Escape"});
    ASSERT_TRUE(quarn_test::wait_until([&] { return visible_windows_of(client->pid()).size() == 2; }));
    const auto left = visible_windows_of(client->pid());
    EXPECT_NE(std::find(left.begin(), left.end(), dialog), left.end());
    EXPECT_EQ(read_file(target), "the user's own file");

    // Asked again, replacing is the question's default answer.
    guard_test::press(dialog, {"Return"});
    const std::string again = other_window(client->pid(), {main_window, dialog});
    ASSERT_FALSE(again.empty()) << log() << client->err();
    guard_test::press(again, {"Return"});
    ASSERT_TRUE(wait_for_request("/saved" + target.string())) << log() << client->err();
    const std::string served = served_export(service_address());
    ASSERT_GT(served.size(), 512u);
    EXPECT_TRUE(read_file(target) == served);
    EXPECT_EQ(client->terminate(), 143);
}

TEST_F(WholeClient, APageOfAnotherOriginInTheWindowIsRefusedTheSaveAndSeesNoDialog) {
    // Another loopback address stands for a remote site: the client's pages
    // are only those of its assets and of the local service's names.
    quarn_test::TestServer remote("127.0.0.2");
    remote.set_page(R"HTML(<!doctype html><meta charset="utf-8"><script>
      window.__quarnBridge.invoke('save_export_archive', {
        url: 'http://127.0.0.1:1/exports/demo-project.tar', fileName: 'demo-project.tar',
      }).then(() => fetch('/answer/saved'), message => fetch('/answer/' + encodeURIComponent(message)));
    </script>)HTML");
    auto client =
        launch_with_page("<!doctype html><script>location.href = '" + remote.url("/page") + "';</script>");
    const auto answered = [&] {
        for (const auto& request : remote.requests())
            if (request.path.starts_with("/answer/"))
                return request.path;
        return std::string();
    };
    // The client starts its service and loads two pages first.
    ASSERT_TRUE(quarn_test::wait_until([&] { return !answered().empty(); }, std::chrono::seconds(30)))
        << log() << client->err();
    EXPECT_EQ(answered(), "/answer/Command save_export_archive not allowed by ACL");
    EXPECT_EQ(visible_windows_of(client->pid()).size(), 1u);
    EXPECT_EQ(client->terminate(), 143);
}

} // namespace
