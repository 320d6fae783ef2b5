/*
 * Checks the two steps that turn a page's message into a usable call: decode_bridge_call makes a
 * name and an argument object out of raw text, and validate_arguments holds such an object against
 * a command's schema. Both give a result that is true on success and otherwise carries an error
 * text, which the tests compare word for word. Every case is plain data in and a result out, with
 * no window or page.
 */
#include "shell/bridge/argument_schema.h"
#include "shell/bridge/bridge_call.h"

#include <gtest/gtest.h>

using namespace platform::shell;

TEST(DecodeBridgeCall, ReadsTheNameAndTheArgumentObject) {
    auto call = decode_bridge_call(R"({"name":"event.emit","args":{"event":"x","payload":[1,{"a":null}]}})");
    ASSERT_TRUE(call) << call.error();
    EXPECT_EQ(call->name, "event.emit");
    EXPECT_EQ(call->args["payload"][1]["a"], nullptr);

    // Absent and null arguments both decode to an empty object, so later code can look up members
    // without first asking whether there is an object.
    for (const char* none : {R"({"name":"app.name"})", R"({"name":"app.name","args":null})"}) {
        auto bare = decode_bridge_call(none);
        ASSERT_TRUE(bare) << none;
        EXPECT_TRUE(bare->args.is_object() && bare->args.empty());
    }
}

TEST(DecodeBridgeCall, RefusesMalformedMessagesWithAClearText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "Bridge message is not valid JSON"},
        {"{\"name\":\"a\"", "Bridge message is not valid JSON"},
        {"{\"name\":\"a\"} trailing", "Bridge message is not valid JSON"},
        {"{\"name\":\"\\ud800\"}", "Bridge message is not valid JSON"},
        {"[]", "Bridge message names no command"},
        {"\"app.name\"", "Bridge message names no command"},
        {"{\"name\":7}", "Bridge message names no command"},
        {"{\"name\":\"\"}", "Bridge message names no command"},
        {"{\"args\":{}}", "Bridge message names no command"},
        {"{\"name\":\"save_export_a\\u0000rchive\"}", "Bridge message names no command"},
        {"{\"name\":\"app.name\",\"args\":\"x\"}", "Command app.name takes its arguments as an object"},
        {"{\"name\":\"app.name\",\"args\":[1]}", "Command app.name takes its arguments as an object"},
    };
    for (const auto& [text, message] : cases) {
        auto call = decode_bridge_call(text);
        ASSERT_FALSE(call) << text;
        EXPECT_EQ(call.error(), message) << text;
    }
}

TEST(DecodeBridgeCall, RefusesOversizedAndDeeplyNestedMessagesBeforeParsing) {
    const std::string prefix = R"({"name":"app.name","args":{"blob":")";
    const std::string suffix = R"("}})";
    // The filler brings the message, prefix and suffix included, to exactly
    // kMaxBridgeMessageBytes. That length still passes and one more byte does not, so the limit is
    // inclusive.
    std::string at_limit =
        prefix + std::string(kMaxBridgeMessageBytes - prefix.size() - suffix.size(), 'x') + suffix;
    EXPECT_TRUE(decode_bridge_call(at_limit));
    at_limit.insert(prefix.size(), "x");
    auto over = decode_bridge_call(at_limit);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Bridge message is larger than 16 MiB");

    // These brackets come to about 200 KB, far below the size limit, so only the nesting can be
    // the reason for the refusal.
    const std::string deep =
        R"({"name":"a","args":{"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}}";
    auto nested = decode_bridge_call(deep);
    ASSERT_FALSE(nested);
    EXPECT_EQ(nested.error(), "Bridge message nests deeper than 128 levels");
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(decode_bridge_call(R"({"name":"a","args":{"x":")" + std::string(1000, '[') + R"(\""}})"));
}

TEST(ValidateArguments, NamesTheMissingOrMistypedArgument) {
    const ArgumentSchema schema = {{"url", ArgumentType::String},
                                   {"fileName", ArgumentType::String},
                                   {"count", ArgumentType::Integer, Presence::Optional}};
    EXPECT_TRUE(validate_arguments("save", schema, {{"url", "u"}, {"fileName", "f"}, {"extra", 1}}));
    // Null counts as absent, which is fine for the optional count but makes the required url a
    // missing argument below.
    EXPECT_TRUE(validate_arguments("save", schema, {{"url", "u"}, {"fileName", "f"}, {"count", nullptr}}));

    // An empty object lacks both required arguments, and the message names the one listed first in
    // the schema. The explicit length of 3 keeps the NUL in the last string, which would otherwise
    // end after the a.
    const std::pair<nlohmann::json, std::string> cases[] = {
        {nlohmann::json::object(), "Command save: missing argument `url`"},
        {{{"url", nullptr}, {"fileName", "f"}}, "Command save: missing argument `url`"},
        {{{"url", "u"}}, "Command save: missing argument `fileName`"},
        {{{"url", 5}, {"fileName", "f"}}, "Command save: argument `url` must be a string"},
        {{{"url", "u"}, {"fileName", {"f"}}}, "Command save: argument `fileName` must be a string"},
        {{{"url", "u"}, {"fileName", "f"}, {"count", 1.5}},
         "Command save: argument `count` must be an integer"},
        {{{"url", "u"}, {"fileName", std::string("a\0b", 3)}},
         "Command save: argument `fileName` holds a NUL character"},
    };
    for (const auto& [args, message] : cases) {
        auto valid = validate_arguments("save", schema, args);
        ASSERT_FALSE(valid) << args.dump();
        EXPECT_EQ(valid.error(), message);
    }
}
