#include "deadline.h"
#include "raw_http.h"
#include "standin_process.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace standin_test;

TEST(StandinOutput, StartupLinesComeBeforeListening) {
    // A delay of 600000 ms is ten minutes, so the server is still short of listening during the
    // checks below; the destructor then kills it.
    StandinProcess service(
        StandinProcess::Environment{{"STANDIN_LISTEN_DELAY_MS", "600000"},
                                    {"STANDIN_STARTUP_STDOUT", "starting\nloading projects"},
                                    {"STANDIN_STARTUP_STDERR", "cache is cold"}});
    // The setting has no newline at its end, but the output must have one.
    ASSERT_TRUE(service.wait_for_stdout("starting\nloading projects\n"));
    EXPECT_TRUE(quarn_test::wait_until([&] { return service.stderr_bytes() == "cache is cold\n"; }));
    // RawConnection connects in its constructor, so being unconnected here means that nothing
    // accepts on the port yet.
    EXPECT_FALSE(RawConnection(service.port()).connected());
    EXPECT_EQ(service.stdout_bytes(), "starting\nloading projects\n");
}

TEST(StandinOutput, ListensAfterTheDelay) {
    StandinProcess service(StandinProcess::Environment{{"STANDIN_LISTEN_DELAY_MS", "300"}});
    ASSERT_TRUE(service.wait_until_listening());
    EXPECT_EQ(get(service.port(), "/api/v1/health").status_line, "HTTP/1.1 200 OK");
}

TEST(StandinOutput, ExitsWithTheGivenCodeAndLastLine) {
    struct Case {
        StandinProcess::Environment environment;
        int status;
        const char* stdout_end;
    };
    // An empty stdout_end matches any output, so the first case checks the status alone. In the
    // last case "/\n" is the end of the line before, which shows that the last words start a new
    // line and get no newline of their own.
    const Case cases[] = {
        {{{"STANDIN_EXIT_AFTER_MS", "200"}, {"STANDIN_EXIT_CODE", "3"}}, 3, ""},
        {{{"STANDIN_LAST_LINE", "goodbye"}}, 0, "goodbye"},
        {{{"STANDIN_LAST_LINE", "last words"}, {"STANDIN_EXIT_CODE", "7"}, {"STANDIN_EXIT_AFTER_MS", "100"}},
         7,
         "/\nlast words"},
    };
    for (const Case& c : cases) {
        StandinProcess service(c.environment);
        const auto status = service.wait_for_exit();
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, c.status);
        EXPECT_TRUE(service.stdout_bytes().ends_with(c.stdout_end)) << service.stdout_bytes();
    }
}

TEST(StandinOutput, NotUtf8BytesGoWhereAsked) {
    // Three ways to break UTF-8: 0x80 continues a character that was not begun, 0xff does not
    // occur in UTF-8 at all, and 0xc3 needs a continuation byte but is followed by "(".
    const std::string line = "not utf-8: \x80\xff \xc3( end\n";
    StandinProcess service(
        StandinProcess::Environment{{"STANDIN_NOT_UTF8", "both"}, {"STANDIN_LAST_LINE", "done"}});
    ASSERT_TRUE(service.wait_for_exit());
    // An exact match, so the listening line must be absent when a last line is set without an exit
    // delay.
    EXPECT_EQ(service.stdout_bytes(), line + "done");
    EXPECT_EQ(service.stderr_bytes(), line);
}

TEST(StandinOutput, FloodLinesArriveWholeAndInOrderWhileTheServerAnswers) {
    constexpr int lines = 100000;
    StandinProcess service(StandinProcess::Environment{{"STANDIN_FLOOD_LINES", std::to_string(lines)}});
    ASSERT_TRUE(service.wait_until_listening());
    // Requests during the flood put their own lines between flood lines.
    int answered = 0;
    // Goes on until the flood has finished and at least 20 requests were answered, so a fast flood
    // still gets its share of requests. The limit stops the loop if requests succeed but the flood
    // does not end.
    while (answered < 20 || service.stdout_bytes().find("flood finished") == std::string::npos) {
        ASSERT_LT(answered, 100000);
        answered += get(service.port(), "/api/v1/health").status_line == "HTTP/1.1 200 OK";
    }
    ASSERT_TRUE(service.wait_for_stdout("flood finished: 100000 lines\n"));
    // Each request is logged before its answer goes out, but the lines of the
    // last ones may still be on their way through the pipe.
    const auto logged_requests = [&] {
        const std::string out = service.stdout_bytes();
        int count = 0;
        // The leading newline makes this count line starts only. No request line can be missed as
        // the first line of the output, because the listening line was seen before the first
        // request.
        for (auto at = out.find("\nrequest: "); at != std::string::npos; at = out.find("\nrequest: ", at + 1))
            ++count;
        return count;
    };
    EXPECT_TRUE(quarn_test::wait_until([&] { return logged_requests() >= answered; }));

    std::istringstream stream(service.stdout_bytes());
    std::string line;
    // Number the next flood line must carry. It advances by one per line, so a lost, doubled or
    // swapped line fails at once.
    int expected = 1;
    int requests = 0;
    while (std::getline(stream, line)) {
        if (line.starts_with("request: ")) {
            EXPECT_EQ(line, "request: GET /api/v1/health -> 200");
            ++requests;
        } else if (line.starts_with("quarn flood ")) {
            // Twelve digits and the terminating zero.
            char number[13];
            std::snprintf(number, sizeof number, "%012d", expected);
            // "quarn flood " takes 12 characters, the number 12 and a space 1, which makes 25;
            // then 74 times "x" fill the line to 99. The first line starts with "quarn flood
            // 000000000001 ".
            ASSERT_EQ(line.size(), 99u) << line;
            ASSERT_EQ(line.substr(0, 25), "quarn flood " + std::string(number) + " ") << line;
            ASSERT_EQ(line.find_first_not_of('x', 25), std::string::npos) << line;
            ++expected;
        } else {
            // A line torn apart by another one would leave a piece that matches none of the
            // branches and fails here.
            EXPECT_TRUE(line.starts_with("quarn stand-in listening") ||
                        line == "flood finished: 100000 lines")
                << line;
        }
    }
    EXPECT_EQ(expected, lines + 1);
    EXPECT_EQ(requests, answered);
}

TEST(StandinOutput, BadSettingsEndItWithAClearMessage) {
    struct Case {
        const char* name;
        const char* value;
        const char* message;
    };
    // The values lie just outside what is accepted: 256 is one above the largest exit code, and
    // localhost is a name where a numeric address is needed.
    const Case cases[] = {
        {"STANDIN_HEALTH", "fine", "STANDIN_HEALTH must be one of"},
        {"STANDIN_LISTEN_DELAY_MS", "soon", "STANDIN_LISTEN_DELAY_MS must be a whole number"},
        {"STANDIN_EXIT_CODE", "256", "STANDIN_EXIT_CODE must be a whole number from 0 to 255"},
        {"STANDIN_FLOOD_LINES", "-5", "STANDIN_FLOOD_LINES must be a whole number"},
        {"STANDIN_NOT_UTF8", "stdin", "STANDIN_NOT_UTF8 must be one of stdout, stderr, both"},
        {"QUARN_BIND", "localhost:80", "bind address must be a socket address, got localhost:80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandinProcess service(StandinProcess::Environment{{c.name, c.value}});
        // Compares the optional itself, so a server that is still running at the deadline fails
        // here too.
        EXPECT_EQ(service.wait_for_exit(), 1);
        EXPECT_NE(service.stderr_bytes().find(c.message), std::string::npos) << service.stderr_bytes();
        EXPECT_EQ(service.stdout_bytes(), "");
    }
}

TEST(StandinOutput, AnAddressInUseEndsItWithAClearMessage) {
    StandinProcess first;
    ASSERT_TRUE(first.wait_until_listening());
    // Replaces the free port that StandinProcess would otherwise choose with the address the first
    // server holds.
    StandinProcess second(StandinProcess::Environment{{"QUARN_BIND", first.address()}});
    EXPECT_EQ(second.wait_for_exit(), 1);
    EXPECT_NE(second.stderr_bytes().find("cannot listen on " + first.address() + ": "), std::string::npos)
        << second.stderr_bytes();
}
