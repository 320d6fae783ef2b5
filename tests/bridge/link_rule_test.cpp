/*
 * Clicks links in a loaded page with a real pointer and watches two outcomes: which addresses get
 * opened outside and whether the page itself moves. A click that asks for a new window on a web,
 * mail or tel link goes to the default application, and the other clicks tried here do not.
 * links_page supplies the links, each with an id that the click helper uses as its selector.
 */
#include "page_fixture.h"

using namespace bridge_test;

namespace {

// Big links in a column, so that a pointer click hits them.
std::string links_page(const std::string& extra_head = "") {
    return "<!doctype html><head>" + extra_head +
           R"HTML(<style>a { display: block; height: 60px; font-size: 30px; }</style></head><body>
        <a id="mail" target="_blank" href="mailto:someone@example.com">mail</a>
        <a id="web" href="https://example.com/docs?q=1">web</a>
        <a id="plain" href="/next">plain</a>
        <a id="file" target="_blank" href="file:///etc/passwd">file</a>
        <a id="cancelled" target="_blank" href="https://example.com/cancelled"
           onclick="event.preventDefault()">cancelled</a>
        <a id="base" href="tel:+4912345">tel</a>
        </body>)HTML";
}

} // namespace

class LinkRule : public PageFixture {};

TEST_F(LinkRule, NewWindowClicksOnWebAndMailLinksGoToTheDefaultApplication) {
    serve("/", links_page());
    serve("/next", "<!doctype html><title>next</title>");
    auto* view = open_window("main");
    load(view, loopback_url("/"));

    click(view, "#mail");
    ASSERT_TRUE(pump_until([&] { return opened_urls() == "mailto:someone@example.com\n"; })) << opened_urls();
    // This link has no target, so Ctrl is what asks for a new window. The mail line is already in
    // the file, so the new line is searched for within the text.
    click(view, "#web", "ctrl");
    ASSERT_TRUE(pump_until([&] {
        return opened_urls().find("https://example.com/docs?q=1\n") != std::string::npos;
    })) << opened_urls();

    // Neither moved the page; a plain click does.
    EXPECT_EQ(webkit_web_view_get_uri(view), loopback_url("/"));
    click(view, "#plain");
    ASSERT_TRUE(
        pump_until([&] { return std::string(webkit_web_view_get_uri(view)) == loopback_url("/next"); }));
    // The plain click moved the page and added no line.
    EXPECT_EQ(opened_urls(), "mailto:someone@example.com\nhttps://example.com/docs?q=1\n");
}

TEST_F(LinkRule, LeavesOtherSchemesCancelledClicksAndPlainClicksAlone) {
    serve("/", links_page());
    auto* view = open_window("main");
    load(view, loopback_url("/"));
    // Alt means "leave it alone"; Shift counts like Ctrl.
    click(view, "#file");
    click(view, "#cancelled");
    click(view, "#mail", "alt");
    click(view, "#base", "shift");
    // The tel line belongs to the last click. An address opened by one of the three clicks before
    // it would stand in the file as well, and the texts could not be equal.
    ASSERT_TRUE(pump_until([&] { return opened_urls() == "tel:+4912345\n"; })) << opened_urls();
    EXPECT_EQ(webkit_web_view_get_uri(view), loopback_url("/"));
}

TEST_F(LinkRule, ABaseTargetMakesEveryLinkANewWindowLink) {
    // The first base element has an address but no target, so the target has to be found on the
    // second. The tel link has none of its own.
    serve("/", links_page("<base href='/'><base target='_blank'>"));
    auto* view = open_window("main");
    load(view, loopback_url("/"));
    click(view, "#base");
    ASSERT_TRUE(pump_until([&] { return opened_urls() == "tel:+4912345\n"; })) << opened_urls();
}
