/*
 * Lets a test's worker thread inspect a WebKit view that belongs to the main thread, and builds
 * the manifest such tests run with. Access to the view goes through run_on_main. Asynchronous
 * WebKit calls are started there, and their callbacks fulfil a promise on which the worker waits
 * with a deadline. The callbacks need a running main loop, so waiting for them on the main thread
 * would only time out.
 */
#include "page_probe.h"

#include "brotli_fixture.h"
#include "deadline.h"
#include "tasks/task_runtime.h"

#include <webkit2/webkit2.h>

#include <deque>
#include <future>
#include <vector>

namespace quarn_test {

using platform::tasks::run_on_main;

// Red follows x and green follows y, so swapped axes or channels change the picture. Pixel (1, 2)
// has red 8, green 16, blue 0x40 and, as 1 + 2 is divisible by 3, alpha 0x80: 0x08104080. The
// largest coordinate, 31, gives 248 and still fits a byte.
std::uint32_t test_icon_pixel(int x, int y) {
    const std::uint32_t alpha = (x + y) % 3 == 0 ? 0x80 : 0xff;
    return std::uint32_t(x * 8) << 24 | std::uint32_t(y * 8) << 16 | 0x40u << 8 | alpha;
}

platform::shell::ApplicationManifest test_manifest(const std::map<std::string, std::string>& pages) {
    // Asset tables point at data that lives as long as the program.
    static std::deque<std::vector<std::uint8_t>> storage;
    // Taking the bytes out by shifts, highest first, stores them as R, G, B, A whatever the
    // machine's byte order. Rows follow one another from y = 0.
    static std::vector<std::uint8_t> icon = [] {
        std::vector<std::uint8_t> pixels;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (int shift : {24, 16, 8, 0})
                    pixels.push_back(std::uint8_t(test_icon_pixel(x, y) >> shift));
        return pixels;
    }();

    platform::shell::ApplicationManifest manifest;
    manifest.product_name = "Shell Test";
    manifest.version = "1.0.0";
    manifest.identifier = "org.example.shelltest";
    manifest.default_window_icon = {32, 32, icon};
    for (const auto& [path, content] : pages) {
        // Appending to a deque leaves the existing elements in place, so manifests from earlier
        // calls keep pointing at valid data.
        storage.push_back(brotli_compress(content));
        manifest.assets.add(path, storage.back());
    }
    return manifest;
}

void arm_watchdog(const platform::shell::Application& app, std::chrono::milliseconds limit) {
    // The timer owns a heap copy of the application handle. GLib calls the last function when the
    // source goes away, whether it has fired or been removed, and that frees the copy.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, guint(scaled(limit).count()),
        [](gpointer data) -> gboolean {
            static_cast<platform::shell::Application*>(data)->request_exit(99);
            return G_SOURCE_REMOVE;
        },
        new platform::shell::Application(app),
        [](gpointer data) { delete static_cast<platform::shell::Application*>(data); });
}

bool wait_for_page(WebKitWebView* view, std::chrono::milliseconds limit) {
    return wait_until(
        [view] {
            return run_on_main([view] {
                // A view that has not begun its first load is not loading either; the main
                // resource tells it from one that has finished.
                return !webkit_web_view_is_loading(view) &&
                       webkit_web_view_get_main_resource(view) != nullptr;
            });
        },
        limit);
}

std::string page_title(WebKitWebView* view, std::chrono::milliseconds limit) {
    const auto title = [view] {
        return run_on_main([view] {
            const char* text = webkit_web_view_get_title(view);
            // Copied while still on the main thread, because the text belongs to the view and may
            // be replaced with the next title.
            return std::string(text ? text : "");
        });
    };
    wait_until([&] { return !title().empty(); }, limit);
    // Read once more after the wait, which gives "" if the limit passed without a title.
    return title();
}

namespace {
// The answer may come after the waiting side has given up, so it owns a share.
using SharedPromise = std::shared_ptr<std::promise<std::string>>;
// Takes over the heap-allocated share passed as callback data: it fulfils the promise and deletes
// the share. A callback must therefore call it exactly once on each of its paths.
void answer(gpointer data, std::string value) {
    auto* promise = static_cast<SharedPromise*>(data);
    (*promise)->set_value(std::move(value));
    delete promise;
}
} // namespace

std::string run_in_page(WebKitWebView* view, const std::string& body) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto result = promise->get_future();
    run_on_main([&] {
        // The length of -1 means a null-terminated body. With no world name the script runs in the
        // page's own world and sees globals that the page has set.
        webkit_web_view_call_async_javascript_function(
            view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                GError* error = nullptr;
                JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                    WEBKIT_WEB_VIEW(source), async, &error);
                // A null value means that the script failed or threw; error is then set and has to
                // be freed here.
                if (!value) {
                    answer(data, std::string("error: ") + error->message);
                    g_error_free(error);
                    return;
                }
                char* text = jsc_value_to_string(value);
                answer(data, text ? text : "");
                g_free(text);
                g_object_unref(value);
            },
            new SharedPromise(promise));
    });
    // run_on_main has only started the call. On a timeout the promise lives on in the callback's
    // share, so a late answer still has somewhere to go.
    if (result.wait_for(scaled(std::chrono::seconds(30))) != std::future_status::ready)
        return "error: timed out";
    return result.get();
}

// Needs a page that has loaded, since the main resource is used without a null check;
// wait_for_page establishes that. The MIME type is read at once, while the bytes arrive later
// through the callback.
std::pair<std::string, std::string> main_resource(WebKitWebView* view) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto bytes = promise->get_future();
    const std::string type = run_on_main([&] {
        WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
        webkit_web_resource_get_data(
            resource, nullptr,
            [](GObject* source, GAsyncResult* async, gpointer data) {
                gsize length = 0;
                guchar* raw =
                    webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), async, &length, nullptr);
                // Built with the explicit length, so zero bytes in the resource do not cut the
                // string short.
                answer(data,
                       raw ? std::string(reinterpret_cast<char*>(raw), length) : std::string("<no data>"));
                g_free(raw);
            },
            new SharedPromise(promise));
        const char* mime = webkit_uri_response_get_mime_type(webkit_web_resource_get_response(resource));
        return std::string(mime ? mime : "");
    });
    if (bytes.wait_for(scaled(std::chrono::seconds(30))) != std::future_status::ready)
        return {"<timed out>", type};
    return {bytes.get(), type};
}

} // namespace quarn_test
