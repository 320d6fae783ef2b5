/*
 * Drives save_export_archive against local servers and checks the file, the answer and the
 * requests that result. The order of its steps is what many tests pin down: the address is checked
 * first, then the dialog is asked, then the request is sent, and the target is replaced only once
 * the whole body has arrived. Chooser takes the dialog's place and records each question, so an
 * empty `proposed` proves a refusal before the dialog, and an empty request list proves that
 * nothing was sent. TestServer gives ordinary answers, while RawServer gives exact bytes for
 * bodies that are cut short or end in unusual ways.
 */
#include "export/save_export_archive.h"

#include "file_text.h"
#include "raw_server.h"
#include "temp_dir.h"
#include "test_server.h"

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;
using namespace std::string_literals;
using quarn::save_export_archive;
using quarn_test::RawServer;
using quarn_test::TestServer;

namespace {

// The full text expected when an address parses but its scheme or host is not allowed; tests
// compare it exactly.
const std::string only_local = "只允许保存本地服务导出的文件。";

// The save dialog's seam: answers every question with the same path (or a
// cancel) and records the names it was asked to propose.
struct Chooser {
    explicit Chooser(std::optional<fs::path> answer) : answer(std::move(answer)) {}

    std::optional<fs::path> answer;
    std::vector<std::string> proposed;

    quarn::SavePathChooser seam() {
        // The returned function holds a pointer to this Chooser, which must stay alive and in
        // place for as long as the function is used.
        return [this](const std::string& name) -> platform::Result<std::optional<fs::path>> {
            proposed.push_back(name);
            return answer;
        };
    }
};

using quarn_test::entries_in;
using quarn_test::read_file;
using quarn_test::write_file;

// Gives tests one string to compare in either case. An unexpected success turns into "resolved
// with ..." and shows its answer in the failure message.
std::string rejection(const platform::Result<nlohmann::json, std::string>& answer) {
    return answer ? "resolved with " + answer->dump() : answer.error();
}

TEST(SaveExportArchive, SavesTheExactBytesAndAnswersThePath) {
    TestServer server;
    // The s suffix keeps the zero byte and what follows it; as a plain C string the archive would
    // end after four bytes.
    std::string archive = "PK\x03\x04\0\xff binary"s;
    server.set_file(archive);
    quarn_test::TempDir dir;
    Chooser chooser{dir.path() / "quarn-export.zip"};

    auto answer = save_export_archive(server.url("/file"), "导出 2026.zip", chooser.seam());
    ASSERT_TRUE(answer) << answer.error();
    // The answer is the path the dialog chose, not the name proposed to it.
    EXPECT_EQ(*answer, nlohmann::json((dir.path() / "quarn-export.zip").string()));
    EXPECT_EQ(read_file(dir.path() / "quarn-export.zip"), archive);
    EXPECT_EQ(chooser.proposed, std::vector<std::string>{"导出 2026.zip"});
    EXPECT_EQ(entries_in(dir.path()).size(), 1u);
}

TEST(SaveExportArchive, ReplacesAnExistingFileAndWritesAnEmptyBody) {
    TestServer server;
    quarn_test::TempDir dir;
    fs::path target = dir.path() / "export.zip";
    write_file(target, "an older export");
    Chooser chooser{target};

    server.set_file("new");
    ASSERT_TRUE(save_export_archive(server.url("/file"), "export.zip", chooser.seam()));
    EXPECT_EQ(read_file(target), "new");

    // An empty body is a complete download, so it replaces the three bytes of "new" with a file of
    // size 0. The empty name reaches the dialog unchanged.
    ASSERT_TRUE(save_export_archive(server.url("/empty"), "", chooser.seam()));
    EXPECT_TRUE(fs::is_regular_file(target));
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_EQ(chooser.proposed, (std::vector<std::string>{"export.zip", ""}));
    EXPECT_EQ(entries_in(dir.path()).size(), 1u);
}

TEST(SaveExportArchive, AddressesOtherThanPlainHttpOnLoopbackAreRefusedBeforeTheDialog) {
    for (std::string url :
         {"https://127.0.0.1:8080/export.zip", "https://localhost/x", "ftp://127.0.0.1/x",
          "file:///etc/passwd", "http://example.com/x", "http://127.0.0.2/x", "http://[::2]/x",
          "http://0.0.0.0/x", "http://localhost./x", "http://localhost.example/x",
          "http://127.0.0.1@example.com/x", "ws://localhost/x", "blob:http://localhost/x"}) {
        Chooser chooser{fs::path("/nonexistent/never.zip")};
        auto answer = save_export_archive(url, "x.zip", chooser.seam());
        EXPECT_EQ(rejection(answer), only_local) << url;
        EXPECT_TRUE(chooser.proposed.empty()) << url;
    }
}

TEST(SaveExportArchive, UnparsableAddressesAreRefusedWithTheParsersText) {
    // In order: nothing at all, a relative address with no base, no host, an unclosed IPv6
    // bracket, and a port above 65535.
    for (std::string url : {"", "export.zip", "http://", "http://[::1/x", "http://127.0.0.1:99999/x"}) {
        Chooser chooser{fs::path("/nonexistent/never.zip")};
        std::string message = rejection(save_export_archive(url, "x.zip", chooser.seam()));
        EXPECT_TRUE(message.starts_with("下载地址无效：")) << url << " -> " << message;
        // The message must be longer than its prefix, which shows that the parser's own text
        // follows it.
        EXPECT_GT(message.size(), std::string("下载地址无效：").size()) << url;
        EXPECT_TRUE(chooser.proposed.empty()) << url;
    }
}

TEST(SaveExportArchive, ACancelledDialogAnswersNullAndSendsNothing) {
    TestServer server;
    Chooser chooser{std::nullopt};
    auto answer = save_export_archive(server.url("/file"), "export.zip", chooser.seam());
    ASSERT_TRUE(answer) << answer.error();
    // Cancelling counts as success with a JSON null, so a caller can tell it from a failure.
    EXPECT_TRUE(answer->is_null());
    EXPECT_EQ(chooser.proposed.size(), 1u);
    EXPECT_TRUE(server.requests().empty());
}

TEST(SaveExportArchive, AnUnusableDialogAnswerIsRefusedWithItsText) {
    TestServer server;
    quarn::SavePathChooser chooser = [](const std::string&) -> platform::Result<std::optional<fs::path>> {
        return platform::fail(platform::Error("not a local file"));
    };
    EXPECT_EQ(rejection(save_export_archive(server.url("/file"), "x.zip", chooser)),
              "保存路径无效：not a local file");
    // The dialog's error ends the call before any request is made.
    EXPECT_TRUE(server.requests().empty());
}

TEST(SaveExportArchive, FailuresNameTheirStepAndCreateNoFile) {
    TestServer server;
    quarn_test::DeadPort dead;
    std::string nothing_listening = "http://localhost:" + std::to_string(dead.port()) + "/export.zip";
    struct Case {
        std::string url;
        std::string expected_prefix;
        bool exact;
    };
    // The two status answers have a fixed text and are compared whole. For the dead port and the
    // truncated body only the prefix is fixed, and some detail must follow it. The prefixes differ
    // because the truncated body fails while it is being read, after a good status.
    for (const Case& c :
         {Case{server.url("/status/404"), "下载导出文件失败（HTTP 404 Not Found）", true},
          Case{server.url("/status/503"), "下载导出文件失败（HTTP 503 Service Unavailable）", true},
          Case{nothing_listening, "下载导出文件失败：", false},
          Case{server.url("/truncated"), "读取导出文件失败：", false}}) {
        quarn_test::TempDir dir;
        Chooser chooser{dir.path() / "export.zip"};
        std::string message = rejection(save_export_archive(c.url, "export.zip", chooser.seam()));
        if (c.exact)
            EXPECT_EQ(message, c.expected_prefix);
        else
            EXPECT_TRUE(message.starts_with(c.expected_prefix) && message.size() > c.expected_prefix.size())
                << c.url << " -> " << message;
        // The dialog comes before the download, so it has been asked once even when the download
        // then fails.
        EXPECT_EQ(chooser.proposed.size(), 1u) << c.url;
        EXPECT_EQ(entries_in(dir.path()).size(), 0u) << c.url;
    }
}

TEST(SaveExportArchive, ABrokenDownloadLeavesTheExistingFileIntact) {
    TestServer server;
    quarn_test::TempDir dir;
    fs::path target = dir.path() / "export.zip";
    // The zero byte and the invalid UTF-8 byte after it make sure that the comparison below covers
    // the exact bytes, not just text.
    std::string precious = "an export saved last week\0\xfe"s;
    write_file(target, precious);
    Chooser chooser{target};

    std::string message =
        rejection(save_export_archive(server.url("/truncated"), "export.zip", chooser.seam()));
    EXPECT_TRUE(message.starts_with("读取导出文件失败：")) << message;
    EXPECT_EQ(read_file(target), precious);
    EXPECT_EQ(entries_in(dir.path()).size(), 1u);
}

// Responses that stop before their body is complete, each sent by a server
// that then closes the connection cleanly and by one that resets it.
TEST(SaveExportArchive, ABodyCutShortIsAReadFailureThatLeavesTheExistingFileAsItWas) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/zip\r\n";
    // Unlike `chunked`, this head is left open: each case adds the blank line, some after one more
    // header.
    const std::string sized = head + "Content-Length: 1000\r\n";
    const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        std::string response;
        const char* detail; // what the message says of the bytes that arrived
    };
    // Chunk sizes are hexadecimal: 400 announces 1024 bytes of which 100 arrive, and 10 announces
    // 16. In the last case 16 and 4 bytes arrive in whole chunks, 20 in all, but the closing chunk
    // of size 0 is absent, so the body still counts as cut short.
    const Case cases[] = {
        {"short by one byte", sized + "\r\n" + std::string(999, 'x'), "999 of 1000 bytes"},
        {"short by most of the body", sized + "\r\n" + std::string(10, 'x'), "10 of 1000 bytes"},
        {"short by one byte, Connection: close", sized + "Connection: close\r\n\r\n" + std::string(999, 'x'),
         "999 of 1000 bytes"},
        {"short by most, Connection: close", sized + "Connection: close\r\n\r\n" + std::string(10, 'x'),
         "10 of 1000 bytes"},
        {"chunked, stopped mid-chunk", chunked + "400\r\n" + std::string(100, 'x'), "100 bytes"},
        {"chunked, stopped between chunks", chunked + "10\r\n" + std::string(16, 'x') + "\r\n", "16 bytes"},
        {"chunked, no final chunk", chunked + "10\r\n" + std::string(16, 'x') + "\r\n4\r\nlast\r\n",
         "20 bytes"},
    };
    const std::string precious = "an export saved last week\0\xfe"s;
    for (const Case& c : cases) {
        for (auto ending : {RawServer::Ending::Close, RawServer::Ending::Reset}) {
            const bool reset = ending == RawServer::Ending::Reset;
            // Each round has its own server, whose destructor joins its thread before the next
            // round starts.
            RawServer server(c.response, ending);
            quarn_test::TempDir dir;
            fs::path target = dir.path() / "export.zip";
            write_file(target, precious);
            Chooser chooser{target};

            std::string message =
                rejection(save_export_archive(server.url("/x.zip"), "x.zip", chooser.seam()));
            EXPECT_TRUE(message.starts_with("读取导出文件失败："))
                << c.name << (reset ? " (reset)" : "") << " -> " << message;
            // A reset can discard bytes that arrived but were not yet read, so the count in the
            // message is certain only after a clean close.
            if (!reset) {
                EXPECT_NE(message.find(c.detail), std::string::npos) << c.name << " -> " << message;
            }
            // The old file survives because the partial body never reaches the target, and the
            // single directory entry shows that no temporary file stays either.
            EXPECT_EQ(read_file(target), precious) << c.name;
            EXPECT_EQ(entries_in(dir.path()).size(), 1u) << c.name;
        }
    }
}

TEST(SaveExportArchive, CompleteBodiesSaveHoweverTheirEndIsMarked) {
    struct Case {
        const char* name;
        std::string response;
        std::string saved;
    };
    // The chunked body joins chunks of 5 and 6 bytes into the 11 bytes of "hello world".
    const Case cases[] = {
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         "hello world"},
        {"empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", ""},
        // No length and not chunked: the end of the connection is the end of the body.
        {"until the connection ends", "HTTP/1.0 200 OK\r\n\r\nall of it", "all of it"},
    };
    for (const Case& c : cases) {
        RawServer server(c.response, RawServer::Ending::Close);
        quarn_test::TempDir dir;
        fs::path target = dir.path() / "export.zip";
        write_file(target, "older");
        Chooser chooser{target};
        auto answer = save_export_archive(server.url("/x.zip"), "x.zip", chooser.seam());
        // Stops the test with the case's name on a failure, before the saved file is compared.
        ASSERT_TRUE(answer) << c.name << " -> " << answer.error();
        EXPECT_EQ(read_file(target), c.saved) << c.name;
        EXPECT_EQ(entries_in(dir.path()).size(), 1u) << c.name;
    }
}

TEST(SaveExportArchive, AFileThatCannotBeWrittenIsAWriteFailure) {
    TestServer server;
    server.set_file("bytes");
    quarn_test::TempDir dir;
    // Root ignores permission bits, so a file stands where a directory must be.
    write_file(dir.path() / "plain", "");
    Chooser in_a_file{dir.path() / "plain" / "export.zip"};
    EXPECT_EQ(rejection(save_export_archive(server.url("/file"), "export.zip", in_a_file.seam())),
              "写入导出文件失败：Not a directory");

    // Here the file can be created beside the folder, and the failure comes from putting it in the
    // folder's place. The message has the same prefix as when the file cannot be created at all.
    fs::create_directory(dir.path() / "folder.zip");
    Chooser onto_a_directory{dir.path() / "folder.zip"};
    EXPECT_EQ(rejection(save_export_archive(server.url("/file"), "export.zip", onto_a_directory.seam())),
              "写入导出文件失败：Is a directory");
    EXPECT_EQ(entries_in(dir.path()).size(), 2u);
    // The download must not have been put inside the folder under some other name.
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder.zip"));
}

TEST(SaveExportArchive, APathThatIsNotUtf8IsWrittenExactlyAndAnsweredWithReplacementCharacters) {
    TestServer server;
    server.set_file("bytes");
    quarn_test::TempDir dir;
    // A lone byte E9 is not valid UTF-8, but Linux accepts it in a file name.
    fs::path target = dir.path() / "caf\xe9.zip";
    Chooser chooser{target};

    auto answer = save_export_archive(server.url("/file"), "café.zip", chooser.seam());
    ASSERT_TRUE(answer) << answer.error();
    // JSON text has to be valid Unicode, so the answer shows U+FFFD, the bytes EF BF BD, in place
    // of E9. The answered path therefore does not name the file that was written, and the next
    // check reads `target` itself.
    EXPECT_EQ(*answer, nlohmann::json(dir.path().string() + "/caf\xef\xbf\xbd.zip"));
    EXPECT_EQ(read_file(target), "bytes");
}

TEST(SaveExportArchive, RedirectsAreFollowedOnlyWhileTheyStayLocal) {
    TestServer server;
    TestServer elsewhere("127.0.0.2");
    server.set_file("local");
    elsewhere.set_file("elsewhere");
    quarn_test::TempDir dir;
    Chooser chooser{dir.path() / "export.zip"};

    // What follows the question mark is where the server redirects to, here its own /file.
    auto local = save_export_archive(server.url("/redirect?/file"), "export.zip", chooser.seam());
    ASSERT_TRUE(local) << local.error();
    EXPECT_EQ(read_file(dir.path() / "export.zip"), "local");

    // These change the host, then the scheme on an allowed host, then the host again through an
    // address without a scheme, which takes over http from the request.
    for (const std::string& away :
         std::vector<std::string>{elsewhere.url("/file"), "https://127.0.0.1:1/file",
                                  "//127.0.0.2:" + std::to_string(elsewhere.port()) + "/file"}) {
        std::string message =
            rejection(save_export_archive(server.url("/redirect?" + away), "x", chooser.seam()));
        EXPECT_TRUE(message.starts_with("下载导出文件失败：")) << away << " -> " << message;
        // The file from the first, local redirect is still there, so a refused redirect leaves the
        // target alone.
        EXPECT_EQ(read_file(dir.path() / "export.zip"), "local");
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

// Addresses that parsers read differently: each is either refused or served
// by exactly the host that was checked, never by 127.0.0.2.
TEST(SaveExportArchive, AddressesThatParsersDisagreeOnReachOnlyTheCheckedHost) {
    TestServer server;
    TestServer elsewhere("127.0.0.2");
    server.set_file("checked host");
    std::string port = std::to_string(server.port());
    std::string other = "127.0.0.2:" + std::to_string(elsewhere.port());
    struct Case {
        std::string url;
        std::string host_header; // empty: refused before the dialog
        // Most cases ask for /file; those whose backslashes become slashes give their own path.
        std::string path = "/file";
    };
    for (const Case& c : {
             Case{"http://" + other + "@127.0.0.1:" + port + "/file", "127.0.0.1:" + port},
             Case{"http://127.0.0.1:" + port + "\\@" + other + "/file", "127.0.0.1:" + port,
                  "/@" + other + "/file"},
             Case{"http://127.0.0.1:" + port + "\\\\" + other + "/file", "127.0.0.1:" + port,
                  "//" + other + "/file"},
             Case{"http://127.0.0.\t1:" + port + "/fi\nle", "127.0.0.1:" + port},
             Case{"http://0x7f.1:" + port + "/file", "127.0.0.1:" + port},
             Case{"http://127.1:" + port + "/file", "127.0.0.1:" + port},
             Case{"http://2130706433:" + port + "/file", "127.0.0.1:" + port},
             Case{"HTTP://LOCALHOST:" + port + "/file", "localhost:" + port},
             Case{"http://%6cocalhost:" + port + "/file", "localhost:" + port},
             Case{"http:127.0.0.1:" + port + "/file", "127.0.0.1:" + port},
             Case{" \x01http://127.0.0.1:" + port + "/file\x1f ", "127.0.0.1:" + port},
             Case{"http://127.0.0.1:" + port + "@" + other + "/file", ""},
             Case{"http://127.0.0.1\t.example:" + port + "/file", ""},
             Case{"http://127.0.0.2\\@127.0.0.1:" + port + "/file", ""},
             Case{"http://0x7f.0.0.2:" + std::to_string(elsewhere.port()) + "/file", ""},
         }) {
        quarn_test::TempDir dir;
        Chooser chooser{dir.path() / "export.zip"};
        // The server is shared by all cases and its list keeps growing, so each case compares with
        // the length before its own call.
        std::size_t before = server.requests().size();
        auto answer = save_export_archive(c.url, "export.zip", chooser.seam());
        if (c.host_header.empty()) {
            EXPECT_EQ(rejection(answer), only_local) << c.url;
            EXPECT_TRUE(chooser.proposed.empty()) << c.url;
            continue;
        }
        auto requests = server.requests();
        // Exactly one more request must have come. This also keeps back() below from reading an
        // earlier case's request or an empty list.
        ASSERT_EQ(requests.size(), before + 1) << c.url << " -> " << rejection(answer);
        // The Host header shows which host the client took from the address after parsing, in its
        // normal form: LOCALHOST and %6cocalhost both arrive as localhost.
        EXPECT_EQ(requests.back().host_header, c.host_header) << c.url;
        EXPECT_EQ(requests.back().path, c.path) << c.url;
        // The saved bytes are compared only for /file, the path that serves what set_file was
        // given; for the other paths the request itself is the evidence.
        if (c.path == "/file") {
            EXPECT_EQ(read_file(dir.path() / "export.zip"), "checked host") << c.url;
        }
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST(SaveExportArchive, SavesOverIpv6Loopback) {
    TestServer server("::1");
    server.set_file("v6");
    quarn_test::TempDir dir;
    Chooser chooser{dir.path() / "export.zip"};
    // The address spells the loopback host in a longer form, and the Host header checked below
    // must carry the short one, [::1].
    auto answer = save_export_archive("http://[0:0::1]:" + std::to_string(server.port()) + "/file", "x",
                                      chooser.seam());
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(read_file(dir.path() / "export.zip"), "v6");
    EXPECT_EQ(server.requests().at(0).host_header, "[::1]:" + std::to_string(server.port()));
}

TEST(SaveExportArchive, CallsRunAtTheSameTimeEachWithItsOwnDialogAndFile) {
    TestServer server;
    // One mebibyte takes many reads, which gives the four downloads time to overlap.
    std::string archive(1 << 20, 'a');
    server.set_file(archive);
    quarn_test::TempDir dir;
    constexpr int calls = 4;
    // Filled completely before any thread starts, because a growing vector moves its elements and
    // the functions from seam() point to them.
    std::vector<Chooser> choosers;
    for (int i = 0; i < calls; ++i)
        choosers.push_back(Chooser{dir.path() / ("export-" + std::to_string(i) + ".zip")});
    // Sized in advance so that each thread writes only its own element and no lock is needed.
    std::vector<std::string> outcomes(calls);
    std::vector<std::thread> threads;
    for (int i = 0; i < calls; ++i)
        threads.emplace_back([&, i] {
            auto answer = save_export_archive(server.url("/file"), "export.zip", choosers[i].seam());
            // get<std::string> would throw on a null answer, and an exception leaving a thread
            // ends the program; these choosers never cancel, so a success is a path.
            outcomes[i] = answer ? answer->get<std::string>() : answer.error();
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < calls; ++i) {
        // Each call must answer with its own chooser's path, so a mix-up between dialogs would
        // show here.
        EXPECT_EQ(outcomes[i], choosers[i].answer->string());
        EXPECT_EQ(read_file(*choosers[i].answer), archive);
    }
    // One file for each call and nothing more: the temporary files of calls sharing a directory
    // neither collide nor stay behind.
    EXPECT_EQ(entries_in(dir.path()).size(), std::size_t(calls));
}

} // namespace
