#include "file_text.h"
#include "raw_http.h"
#include "standin_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace standin_test;

namespace {

class StandinExports : public testing::Test {
  protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no request is sent to a server
    // that did not come up.
    void SetUp() override { ASSERT_TRUE(m_service.wait_until_listening()); }
    // Built with the fixture, which gtest creates anew for each test, so no server state passes
    // from one test to the next.
    StandinProcess m_service;
};

using quarn_test::read_file;

} // namespace

TEST_F(StandinExports, DemoArchiveIsTheSameValidTarEveryTime) {
    const Response first = get(m_service.port(), "/exports/demo-project.tar");
    const Response second = get(m_service.port(), "/exports/demo-project.tar");
    EXPECT_EQ(first.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(first.header("Content-Type"), "application/x-tar");
    EXPECT_EQ(first.header("Content-Length"), std::to_string(first.body.size()));
    // A tar archive is made of 512-byte blocks; a remainder would mean a cut or unpadded one.
    EXPECT_EQ(first.body.size() % 512, 0u);
    EXPECT_EQ(first.body, second.body);

    const quarn_test::TempDir dir;
    // The stream is a temporary, so it is flushed and closed at the semicolon, before tar opens
    // the file.
    std::ofstream(dir.path() / "demo.tar", std::ios::binary) << first.body;
    const std::string command =
        "tar -xf '" + (dir.path() / "demo.tar").string() + "' -C '" + dir.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_TRUE(read_file(dir.path() / "quarn-export/README.txt").starts_with("Quarn 导出示例\n"));
    EXPECT_TRUE(read_file(dir.path() / "quarn-export/project.json").starts_with("{\n"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "quarn-export/notes/2026-01-05.md"));
}

TEST_F(StandinExports, SizedDownloadSendsExactlyTheAskedBytes) {
    // Around the server's 256 KiB chunks: none, one byte, one chunk, several and a bit.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{256 * 1024}, size_t{3 * 256 * 1024 + 17}}) {
        SCOPED_TRACE(size);
        const Response response = get(m_service.port(), "/exports/sized?bytes=" + std::to_string(size));
        EXPECT_EQ(response.status_line, "HTTP/1.1 200 OK");
        EXPECT_EQ(response.header("Content-Length"), std::to_string(size));
        ASSERT_EQ(response.body.size(), size);
        // Byte i must be i modulo 256: byte 255 is 0xff and byte 256 is 0 again. Counting gives
        // one failure for a wrong body instead of one per byte, and the unsigned cast keeps bytes
        // from 0x80 up from comparing as negative.
        size_t mismatches = 0;
        for (size_t i = 0; i < size; ++i)
            mismatches += static_cast<unsigned char>(response.body[i]) != (i & 0xff);
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST_F(StandinExports, FaultyExportsFailTheWayTheyAreNamed) {
    const Response missing = get(m_service.port(), "/exports/missing.tar");
    EXPECT_EQ(missing.status_line, "HTTP/1.1 404 Not Found");

    const Response empty = get(m_service.port(), "/exports/empty.tar");
    EXPECT_EQ(empty.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(empty.header("Content-Length"), "0");
    EXPECT_EQ(empty.body, "");

    // More promised than sent, and the connection ends under the receiver.
    const Response truncated = get(m_service.port(), "/exports/truncated.tar");
    EXPECT_EQ(truncated.status_line, "HTTP/1.1 200 OK");
    EXPECT_EQ(truncated.header("Content-Length"), "1048576");
    EXPECT_EQ(truncated.body.size(), 65536u);
    // Tells a close by the server from a read that merely ran into its deadline with 65536 bytes
    // in hand.
    EXPECT_TRUE(truncated.closed_by_server);
}

TEST_F(StandinExports, RedirectsLeaveLoopbackOrStayOnTheServiceAddress) {
    // get does not follow redirects, so the 302 itself comes back and example.com is not
    // contacted.
    const Response away = get(m_service.port(), "/exports/redirect-away.tar");
    EXPECT_EQ(away.status_line, "HTTP/1.1 302 Found");
    EXPECT_EQ(away.header("Location"), "http://example.com/exports/demo-project.tar");

    const Response local = get(m_service.port(), "/exports/redirect-local.tar");
    EXPECT_EQ(local.status_line, "HTTP/1.1 302 Found");
    EXPECT_EQ(local.header("Location"), "http://" + m_service.address() + "/exports/demo-project.tar");
}

TEST_F(StandinExports, BadRequestsGetAClearStatus) {
    struct Case {
        const char* request_line;
        const char* status_line;
    };
    // 18446744073709551616 is 2^64, one more than 64 bits can hold; it must be refused and not
    // wrap round to 0.
    const Case cases[] = {
        {"GET /exports/sized HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"GET /exports/sized?bytes=abc HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"GET /exports/sized?bytes=-1 HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"GET /exports/sized?bytes=18446744073709551616 HTTP/1.1", "HTTP/1.1 400 Bad Request"},
        {"GET /exports/no-such.tar HTTP/1.1", "HTTP/1.1 404 Not Found"},
        {"GET /no/such/page HTTP/1.1", "HTTP/1.1 404 Not Found"},
        {"POST /exports/demo-project.tar HTTP/1.1", "HTTP/1.1 405 Method Not Allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request_line);
        RawConnection connection(m_service.port());
        // Content-Length: 0 tells the server that the POST has no body to wait for.
        connection.send(std::string(c.request_line) + "\r\nHost: " + m_service.address() +
                        "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(parse_response(connection.read_until_closed().bytes).status_line, c.status_line);
    }
}
