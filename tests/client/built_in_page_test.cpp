#include "deadline.h"
#include "desktop_session.h"
#include "file_text.h"
#include "manifest/application_manifest.h"
#include "page_probe.h"
#include "shell/application_builder.h"
#include "tasks/task_runtime.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <atomic>

using namespace platform::shell;

// The client's own manifest in a real window: its asset origin answers the
// built-in page byte for byte.
TEST(BuiltInPage, TheAssetOriginAnswersTheExactPageTitledQuarn) {
    quarn_test::DesktopSession session;
    std::atomic<WebKitWebView*> view = nullptr;
    std::pair<std::string, std::string> resource;
    std::string title;

    ApplicationBuilder builder;
    builder.on_page_view_created([&](WebKitWebView* created, const std::string&) { view = created; });
    builder.on_setup([&](Application& app) {
        quarn_test::arm_watchdog(app);
        ASSERT_TRUE(platform::tasks::spawn("scenario", [&, app] {
            if (app.create_window(
                    {.label = "main", .url = "asset://localhost/index.html", .title = "Quarn"}) &&
                quarn_test::wait_for_page(view)) {
                resource = quarn_test::main_resource(view);
                title = quarn_test::page_title(view);
            }
            app.request_exit(0);
        }));
    });
    auto app = builder.build(quarn::build_manifest());
    ASSERT_TRUE(app) << app.error().message();
    EXPECT_EQ(app->run(), 0);

    const std::string page = quarn_test::read_file(QUARN_CLIENT_SOURCE_DIR "/frontend/index.html");
    EXPECT_EQ(resource.first.size(), 258u);
    EXPECT_EQ(resource.first, page);
    EXPECT_EQ(resource.second, "text/html");
    EXPECT_EQ(title, "Quarn");
}
