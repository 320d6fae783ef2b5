/*
 * Opens URLs and reveals files in a desktop session made for the test, then checks what reached
 * the other side. A fake browser writes each address it receives to a file, and a fake file
 * manager on the session bus keeps the items it is asked to show. Launched programs run on their
 * own, so results in the file are waited for, while a file manager's call is complete once
 * reveal_item returns. The fixture must create the session before a test calls into the shell.
 */
#include "shell/opener.h"

#include "deadline.h"
#include "desktop_session.h"
#include "file_text.h"
#include "shell/session_bus.h"
#include "tasks/task_runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <mutex>

using namespace platform;

namespace {

std::vector<std::string> lines_in(const std::filesystem::path& file) {
    return quarn_test::lines_of(quarn_test::read_file(file));
}

// GLib reads the XDG directories once per process, so each test needs a
// process of its own, as ctest gives it.
class Opener : public ::testing::Test {
  protected:
    void SetUp() override {
        static int tests_in_this_process = 0;
        // The counter is static and so outlives each fixture object. A skip in SetUp also skips
        // the test body, so the session pointer is not used while it is still null.
        if (++tests_in_this_process > 1)
            GTEST_SKIP() << "run one test per process (GLib keeps the first test's XDG directories)";
        session = std::make_unique<quarn_test::DesktopSession>();
    }
    std::unique_ptr<quarn_test::DesktopSession> session;
};

TEST_F(Opener, TheDefaultApplicationReceivesTheExactUrl) {
    auto& session = *this->session;
    session.install_fake_browser();
    const std::vector<std::string> urls = {
        "https://example.org/a%20b/?q=1&r=%E4%B8%AD#part",
        "http://127.0.0.1:43123/export?id=7",
        "mailto:someone@example.org?subject=Hello%20there",
        "tel:+49-30-1234",
    };
    for (const auto& url : urls) {
        auto opened = shell::open_url(url);
        EXPECT_TRUE(opened) << url << ": " << opened.error().message();
    }
    // An open_url call can succeed before the browser has written its line, so the test waits for
    // as many lines as there are URLs.
    ASSERT_TRUE(
        quarn_test::wait_until([&] { return lines_in(session.opened_urls_file()).size() >= urls.size(); }));
    auto received = lines_in(session.opened_urls_file());
    // Each launch is a process of its own, so they may finish in any order.
    std::sort(received.begin(), received.end());
    auto expected = urls;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(received, expected);
}

TEST_F(Opener, AnAddressNoApplicationTakesIsAnErrorWithTheDesktopsText) {
    // No browser is installed in this session, so a well-formed address finds no application. The
    // malformed ones below get a different message, about the address itself.
    auto& session = *this->session;
    auto unhandled = shell::open_url("https://example.org/");
    ASSERT_FALSE(unhandled);
    EXPECT_EQ(unhandled.error().message(), "Operation not supported");
    for (const char* bad : {"", "no scheme here", "/just/a/path"}) {
        auto refused = shell::open_url(bad);
        ASSERT_FALSE(refused) << bad;
        EXPECT_NE(refused.error().message().find("not an absolute URL"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(session.opened_urls_file()));
}

// A file manager on the session bus that records what it was asked to show.
class FakeFileManager {
  public:
    FakeFileManager() {
        auto connection = shell::connect_session_bus();
        if (!connection)
            throw std::runtime_error(connection.error().message());
        m_connection = std::move(*connection);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' direction='in'/><arg type='s' direction='in'/></method></interface></node>",
            nullptr);
        // Calls are answered on a thread of its own, as they would be by
        // another process, while the test waits in its synchronous call.
        g_main_context_push_thread_default(m_context);
        // GDBus delivers calls in the context that is the thread default at registration, which is
        // why m_context is pushed around this call. The object is registered before the name is
        // requested, so a caller that finds the name also finds the object.
        g_dbus_connection_register_object(m_connection.get(), "/org/freedesktop/FileManager1",
                                          node->interfaces[0], &kVTable, this, nullptr, nullptr);
        g_main_context_pop_thread_default(m_context);
        g_dbus_node_info_unref(node);
        g_dbus_connection_call_sync(m_connection.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                    "org.freedesktop.DBus", "RequestName",
                                    g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr,
                                    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        // Runs the loop on the context used for registration. Without this thread the calls would
        // stay queued while the test waits for their reply.
        m_thread = std::thread([this] {
            g_main_context_push_thread_default(m_context);
            g_main_loop_run(m_loop);
        });
    }
    ~FakeFileManager() {
        g_main_loop_quit(m_loop);
        // The thread uses both the loop and the context, so they are released after it has ended.
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    std::vector<std::string> shown() {
        // Calls are recorded on the other thread, so the list is copied under the lock.
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

  private:
    static void on_call(GDBusConnection*, const char*, const char*, const char*, const char*,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
        auto* manager = static_cast<FakeFileManager*>(self);
        GVariantIter* uris = nullptr;
        const char* startup_id = nullptr;
        // The strings are borrowed from the parameters, and the loop below copies each into the
        // list. The iterator is allocated here and has to be freed.
        g_variant_get(parameters, "(as&s)", &uris, &startup_id);
        const char* uri = nullptr;
        std::lock_guard lock(manager->m_mutex);
        while (g_variant_iter_next(uris, "&s", &uri))
            manager->m_shown.emplace_back(uri);
        g_variant_iter_free(uris);
        // The method has no output, so the reply is empty, but it must be sent or the caller would
        // wait until its timeout. It follows the recording, so shown is up to date when the caller
        // goes on.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
    static constexpr GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};

    GObjectPtr<GDBusConnection> m_connection;
    // Declared before m_loop because members are initialized in order and the loop is built from
    // this context.
    GMainContext* m_context = g_main_context_new();
    GMainLoop* m_loop = g_main_loop_new(m_context, FALSE);
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::string> m_shown;
};

TEST_F(Opener, RevealShowsTheItemInTheFileManager) {
    auto& session = *this->session;
    FakeFileManager file_manager;
    const auto item = session.home() / "Quarn exports" / "导出.zip";
    auto revealed = shell::reveal_item(item);
    ASSERT_TRUE(revealed) << revealed.error().message();
    // The file manager receives URIs, in which the space and the Chinese characters are
    // percent-encoded, so the expected value is built the same way. The item itself is not created
    // on disk.
    GMallocPtr<char> uri(g_filename_to_uri(item.c_str(), nullptr, nullptr));
    EXPECT_EQ(file_manager.shown(), std::vector<std::string>{uri.get()});
}

TEST_F(Opener, WithoutAFileManagerRevealOpensTheContainingFolder) {
    auto& session = *this->session;
    session.install_fake_browser();
    {
        // Appending keeps the associations already in the list and adds one for folders. The block
        // closes the file before reveal_item needs it.
        std::ofstream types(session.config_home() / "mimeapps.list", std::ios::app);
        types << "inode/directory=fake-browser.desktop\n";
    }
    const auto folder = session.home() / "exports";
    std::filesystem::create_directories(folder);
    // The archive does not exist. Its folder does, and that is what gets opened.
    auto revealed = shell::reveal_item(folder / "archive.zip");
    ASSERT_TRUE(revealed) << revealed.error().message();
    ASSERT_TRUE(quarn_test::wait_until([&] { return !lines_in(session.opened_urls_file()).empty(); }));
    // For a local folder the desktop hands the application its path.
    EXPECT_EQ(lines_in(session.opened_urls_file()), std::vector<std::string>{folder.string()});

    // A parent that is a file, or missing, is never handed to an application.
    std::ofstream(folder / "file.jar") << "PK";
    for (const auto& parent : {folder / "file.jar", folder / "missing"}) {
        auto refused = shell::reveal_item(parent / "y");
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), parent.string() + ": not a folder that can be shown");
    }
    // The one line is from the folder opened earlier, so the two refusals launched nothing.
    EXPECT_EQ(lines_in(session.opened_urls_file()).size(), 1u);
}

} // namespace
