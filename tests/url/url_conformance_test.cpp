// Every case of the shared browser test suite for URL parsing, in one test
// that names each input it gets wrong.
#include "file_text.h"
#include "url/url.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <iostream>
#include <optional>
#include <string>

namespace {

using nlohmann::json;
using platform::url::Url;

json load_cases() {
    const std::string content = quarn_test::read_file(QUARN_TEST_DATA_DIR "/urltestdata.json");
    EXPECT_FALSE(content.empty()) << "cannot read " QUARN_TEST_DATA_DIR "/urltestdata.json";
    return json::parse(content);
}

std::string describe(const json& test) {
    std::string text = "input " + json(test["input"]).dump();
    if (!test["base"].is_null())
        text += " base " + json(test["base"]).dump();
    return text;
}

// The mismatches of one case, empty when it passes.
std::string check_case(const json& test) {
    const std::string input = test["input"];
    std::optional<Url> base;
    if (!test["base"].is_null()) {
        auto parsed_base = Url::parse(test["base"].get<std::string>());
        if (!parsed_base)
            return test.value("failure", false) ? "" : "base failed: " + parsed_base.error().message();
        base = std::move(*parsed_base);
    }
    auto url = Url::parse(input, base ? &*base : nullptr);
    if (test.value("failure", false))
        return url ? "parsed as " + url->href() + " but should fail" : "";
    if (!url)
        return "failed: " + url.error().message();

    const std::pair<const char*, std::string> getters[] = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
        {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},         {"origin", url->origin()},
    };
    std::string mismatches;
    for (const auto& [name, actual] : getters) {
        if (test.contains(name) && test[name] != actual)
            mismatches += std::string(name) + " " + json(actual).dump() + " != " + test[name].dump() + "; ";
    }
    return mismatches;
}

TEST(UrlConformance, EveryCaseOfTheSuite) {
    const json cases = load_cases();
    int passed = 0;
    int failed = 0;
    for (const json& test : cases) {
        if (!test.is_object())
            continue;
        const std::string mismatches = check_case(test);
        if (mismatches.empty()) {
            ++passed;
        } else {
            ++failed;
            ADD_FAILURE() << describe(test) << ": " << mismatches;
        }
    }
    std::cout << "URL suite: " << passed << " of " << passed + failed << " cases pass\n";
    // Guards against a truncated data file passing vacuously.
    EXPECT_GT(passed + failed, 800);
}

} // namespace
