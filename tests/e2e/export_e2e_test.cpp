#include "whole_client.h"
#include "x11_probe.h"

#include "http_fetch.h"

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

// A visible window of the program `pid` other than `known`, waiting for it.
std::string other_window(pid_t pid, const std::string& known) {
    std::string found;
    quarn_test::wait_until([&] {
        std::istringstream ids(
            guard_test::xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)}));
        for (std::string id; std::getline(ids, id);)
            if (id != known)
                found = id;
        return !found.empty();
    });
    return found;
}

TEST_F(WholeClient, SavesAnExportThroughTheSaveDialogByteForByte) {
    auto client = launch_with_page(page);
    ASSERT_TRUE(wait_for_request("/ready")) << log() << client->err();
    quarn_test::X11Probe probe;
    const auto window = probe.wait_for_window("Quarn");
    ASSERT_TRUE(window);
    const std::string main_window = std::to_string(*window);
    const auto size = probe.size(*window);
    guard_test::click(main_window, size.width / 2, size.height / 2);

    const std::string dialog = other_window(client->pid(), main_window);
    ASSERT_FALSE(dialog.empty()) << log() << client->err();
    const auto target = session.home() / "downloads" / "demo-project.tar";
    std::filesystem::create_directories(target.parent_path());
    guard_test::press(dialog, {"ctrl+a", "type:" + target.string(), "Return"});

    ASSERT_TRUE(wait_for_request("/saved" + target.string())) << log() << client->err();
    const std::string saved = read_file(target);
    const std::string served =
        quarn_test::fetch_body("http://" + service_address() + "/exports/demo-project.tar").value_or("");
    ASSERT_GT(served.size(), 512u);
    EXPECT_EQ(served.substr(257, 5), "ustar");
    EXPECT_TRUE(saved == served) << saved.size() << " bytes saved, " << served.size() << " served";
    EXPECT_EQ(client->terminate(), 143);
}

} // namespace
