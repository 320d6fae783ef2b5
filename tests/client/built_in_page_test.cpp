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

// The client's own manifest in a real window: the toolkit knows the program
// by the package's name (the window class of its desktop entry), no window
// opens before code opens one, and the asset origin answers the built-in
// page byte for byte.
TEST(BuiltInPage, TheAssetOriginAnswersTheExactPageTitledQuarn) {
    quarn_test::DesktopSession session;
    std::atomic<WebKitWebView*> view = nullptr;
    std::pair<std::string, std::string> resource;
    std::string title;
    std::string program_name;
    std::string application_name;
    guint windows_at_start = 0;

    ApplicationBuilder builder;
    builder.on_page_view_created([&](WebKitWebView* created, const std::string&) { view = created; });
    builder.on_setup([&](Application& app) {
        program_name = g_get_prgname();
        application_name = g_get_application_name();
        GList* toplevels = gtk_window_list_toplevels();
        windows_at_start = g_list_length(toplevels);
        g_list_free(toplevels);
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
    EXPECT_EQ(program_name, "quarn-client");
    EXPECT_EQ(application_name, "Quarn");
    EXPECT_EQ(windows_at_start, 0u);

    const std::string page = quarn_test::read_file(QUARN_CLIENT_SOURCE_DIR "/frontend/index.html");
    EXPECT_EQ(resource.first.size(), 258u);
    EXPECT_EQ(resource.first, page);
    EXPECT_EQ(resource.second, "text/html");
    EXPECT_EQ(title, "Quarn");
}
