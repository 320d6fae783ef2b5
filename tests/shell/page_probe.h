#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "shell/application.h"

typedef struct _WebKitWebView WebKitWebView;

namespace quarn_test {

// A manifest for shell tests: identifier "org.example.shelltest", a 32x32
// default icon (test_icon_pixel gives each pixel) and `pages` (path →
// content) as its assets.
platform::shell::ApplicationManifest test_manifest(const std::map<std::string, std::string>& pages = {});
std::uint32_t test_icon_pixel(int x, int y); // RGBA, red in the high byte

// Ends the application with status 99 if a test has not ended it within the
// scaled limit, so a broken test fails instead of hanging.
void arm_watchdog(const platform::shell::Application& app,
                  std::chrono::milliseconds limit = std::chrono::seconds(90));

// From a worker thread, on a view of the running application.
// Waits until the view has finished loading a page.
bool wait_for_page(WebKitWebView* view, std::chrono::milliseconds limit = std::chrono::seconds(30));
// Runs `body` as the body of an async function in the page and returns its
// result as a string, or an "error: ..." text.
std::string run_in_page(WebKitWebView* view, const std::string& body);
// The page's title once it has one (the engine may report it after the load
// has finished), or "" when none comes within the limit.
std::string page_title(WebKitWebView* view, std::chrono::milliseconds limit = std::chrono::seconds(10));
// The bytes of the page's main resource and the response's MIME type.
std::pair<std::string, std::string> main_resource(WebKitWebView* view);

} // namespace quarn_test
