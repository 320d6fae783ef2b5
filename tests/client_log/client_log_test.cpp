/*
 * Runs the client logger against real files in temporary directories and checks the records read
 * back from client.log. A logger writes an initialization record before anything logged through
 * it, so the expected counts include that record and the logged text starts after it. Each later
 * call adds one record per line of its message, all with the same time, level and target. The last
 * test relies on this grouping to show that concurrent calls do not mix.
 */
#include "client_log_fixture.h"
#include "deadline.h"

#include <gtest/gtest.h>
#include <thread>

using namespace client_log_test;

TEST(ClientLog, RecordFormatAndLineSplitting) {
    quarn_test::TempDir dir;
    const auto logger = logger_in(dir.path() / "work");
    EXPECT_EQ(logger.logs_dir(), dir.path() / "work" / "logs");
    const auto log = dir.path() / "work" / "logs" / "client.log";

    // A \r\n pair, a lone \r and a \n each end one line, and an ending at the very end opens no
    // further line, so this call gives a, b and c. By the same rule the empty message gives no
    // record, x\n\ny gives three with an empty one in the middle, and a bare \n gives one empty
    // record.
    logger.log("info", "shell", "a\r\nb\rc\n");
    logger.log("info", "shell", "");
    logger.log("warn", "sidecar.stderr", std::string("x\n\ny"));
    logger.log("error", "sidecar", "\n");
    logger.log("verbose", "t", "long level");

    const auto records = read_records(log);
    // One initialization record plus 3 + 0 + 3 + 1 + 1 from the five calls. The test stops here on
    // a mismatch because the indexes below reach 8.
    ASSERT_EQ(records.size(), 9u);
    // Levels shorter than five characters are padded with spaces; longer ones such as verbose are
    // kept whole.
    EXPECT_EQ(records[0].level, "info ");
    EXPECT_EQ(records[0].target, "shell");
    EXPECT_EQ(records[0].text, "client logger initialized at " + (dir.path() / "work" / "logs").string());

    for (size_t i : {1, 2, 3}) {
        EXPECT_EQ(records[i].level, "info ");
        EXPECT_EQ(records[i].time, records[1].time);
    }
    EXPECT_EQ(records[1].text, "a");
    EXPECT_EQ(records[2].text, "b");
    EXPECT_EQ(records[3].text, "c");
    EXPECT_EQ(records[4].level, "warn ");
    EXPECT_EQ(records[4].target, "sidecar.stderr");
    EXPECT_EQ(records[4].text, "x");
    EXPECT_EQ(records[5].text, "");
    EXPECT_EQ(records[6].text, "y");
    EXPECT_EQ(records[7].level, "error");
    EXPECT_EQ(records[7].text, "");
    EXPECT_EQ(records[8].level, "verbose");
    EXPECT_EQ(read_file(log).find('\r'), std::string::npos);
}

TEST(ClientLog, ConfigurationFailureFallsBackToRawVariables) {
    quarn_test::TempDir dir;
    const auto error = quarn::config::ConfigError::invalid_port("0");
    struct Case {
        std::map<std::string, std::string> variables;
        std::filesystem::path logs_dir;
    };
    const auto d = dir.path();
    // Each case drops the variable that won the one before: QUARN_WORKDIR is used as it stands,
    // while USERPROFILE and then HOME get quarn appended.
    const Case cases[] = {
        // Raw values: no trimming, no home expansion.
        {{{"QUARN_WORKDIR", (d / "w ").string()}, {"HOME", (d / "h").string()}}, d / "w " / "logs"},
        {{{"USERPROFILE", (d / "p").string()}, {"HOME", (d / "h").string()}}, d / "p" / "quarn" / "logs"},
        {{{"HOME", (d / "h").string()}}, d / "h" / "quarn" / "logs"},
    };
    for (const auto& c : cases) {
        const auto logger = quarn::ClientLogger::initialize(
            platform::Result<quarn::config::AppConfig, quarn::config::ConfigError>(platform::fail(error)),
            variables(c.variables));
        EXPECT_EQ(logger.logs_dir(), c.logs_dir);
        const auto records = read_records(c.logs_dir / "client.log");
        // The configuration error is logged first and the initialization record second, the
        // reverse of what a reader of the other tests would expect.
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].level, "error");
        EXPECT_EQ(records[0].target, "config");
        EXPECT_EQ(
            records[0].text,
            "failed to read serve logging config: server port must be an integer between 1 and 65535, got 0");
        EXPECT_EQ(records[1].text, "client logger initialized at " + c.logs_dir.string());
    }
}

TEST(ClientLog, AppendsAcrossRuns) {
    quarn_test::TempDir dir;
    logger_in(dir.path()).log("info", "shell", "first run");
    logger_in(dir.path()).log("info", "shell", "second run");
    const auto records = read_records(dir.path() / "logs" / "client.log");
    // Two records per run, initialization and message, so the messages sit at 1 and 3; a
    // truncating open would leave only two.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1].text, "first run");
    EXPECT_EQ(records[3].text, "second run");
}

TEST(ClientLog, ThreadsNeverInterleaveMessages) {
    quarn_test::TempDir dir;
    const auto logger = logger_in(dir.path());
    constexpr int threads = 4;
    constexpr int messages = 200;
    constexpr int lines = 3;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Each worker logs through its own copy of the logger, so copies must still keep whole
        // messages apart in the one file.
        workers.emplace_back([logger, t] {
            for (int m = 0; m < messages; ++m) {
                std::string message;
                for (int l = 0; l < lines; ++l)
                    message += std::to_string(t) + " " + std::to_string(m) + " " + std::to_string(l) + "\n";
                logger.log("info", "t" + std::to_string(t), message);
            }
        });
    }
    for (auto& worker : workers)
        worker.join();

    const auto records = read_records(dir.path() / "logs" / "client.log");
    // 1 + 4 * 200 * 3 = 2401 records. With that settled, stepping by three from index 1 never
    // reads past the end.
    ASSERT_EQ(records.size(), 1u + threads * messages * lines);
    std::vector<int> next_message(threads, 0);
    for (size_t i = 1; i < records.size(); i += lines) {
        int t = -1, m = -1, l = -1;
        ASSERT_EQ(std::sscanf(records[i].text.c_str(), "%d %d %d", &t, &m, &l), 3) << records[i].text;
        // Guards the index into next_message on the next line.
        ASSERT_TRUE(t >= 0 && t < threads);
        EXPECT_EQ(m, next_message[t]++) << "messages of one thread out of order";
        for (int k = 0; k < lines; ++k) {
            const auto& record = records[i + k];
            EXPECT_EQ(record.text, std::to_string(t) + " " + std::to_string(m) + " " + std::to_string(k));
            EXPECT_EQ(record.target, "t" + std::to_string(t));
            EXPECT_EQ(record.time, records[i].time);
        }
    }
}
