// The url-parse command, run as a real child process.
#include <glib.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct ToolRun {
    int exit_status = -1;
    std::string out;
    std::string err;
};

ToolRun run_url_parse(std::vector<std::string> args) {
    args.insert(args.begin(), QUARN_BIN_DIR "/url-parse");
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    gchar* out = nullptr;
    gchar* err = nullptr;
    gint wait_status = 0;
    GError* error = nullptr;
    ToolRun run;
    if (g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                     &wait_status, &error)) {
        run.exit_status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
        run.out = out;
        run.err = err;
    } else {
        ADD_FAILURE() << "cannot run url-parse: " << error->message;
        g_error_free(error);
    }
    g_free(out);
    g_free(err);
    return run;
}

TEST(UrlParseTool, PrintsTheGettersAsOneJsonObject) {
    const ToolRun run = run_url_parse({"../x?q#h", "http://u:p@LOCALHOST:8080/a/b"});
    ASSERT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const auto parts = nlohmann::ordered_json::parse(run.out);
    const nlohmann::ordered_json expected = {
        {"href", "http://u:p@localhost:8080/x?q#h"},
        {"protocol", "http:"},
        {"username", "u"},
        {"password", "p"},
        {"host", "localhost:8080"},
        {"hostname", "localhost"},
        {"port", "8080"},
        {"pathname", "/x"},
        {"search", "?q"},
        {"hash", "#h"},
        {"origin", "http://localhost:8080"},
    };
    EXPECT_EQ(parts, expected);
}

TEST(UrlParseTool, FailuresGoToStandardErrorWithStatusOne) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"http://localhost:70000/"}, "port out of range\n"},
        {{"x", "not a url"}, "invalid base URL: relative URL without a base\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run = run_url_parse(c.args);
        EXPECT_EQ(run.exit_status, 1) << c.args[0];
        EXPECT_EQ(run.err, c.error);
        EXPECT_EQ(run.out, "");
    }
    // A wrong number of arguments is a usage error, not a parse failure.
    EXPECT_EQ(run_url_parse({}).exit_status, 2);
}

} // namespace
