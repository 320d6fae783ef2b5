// url-parse INPUT [BASE]: prints the parts of a URL as one JSON object.
#include "url/url.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>

// Exits with 2 for a wrong argument count and 1 when either URL fails to parse; those messages go
// to stderr, so stdout stays empty unless parsing succeeds.
int main(int argc, char** argv) {
    using platform::url::Url;
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: url-parse INPUT [BASE]\n";
        return 2;
    }

    std::optional<Url> base;
    if (argc == 3) {
        // BASE is checked before INPUT, so a bad base ends the run even if INPUT is absolute.
        auto parsed_base = Url::parse(argv[2]);
        if (!parsed_base) {
            std::cerr << "invalid base URL: " << parsed_base.error().message() << "\n";
            return 1;
        }
        base = std::move(*parsed_base);
    }
    // A null pointer means no BASE was given.
    auto url = Url::parse(argv[1], base ? &*base : nullptr);
    if (!url) {
        std::cerr << url.error().message() << "\n";
        return 1;
    }

    // ordered_json keeps the keys in this order; plain json would sort them.
    const nlohmann::ordered_json parts = {
        {"href", url->href()},         {"protocol", url->protocol()}, {"username", url->username()},
        {"password", url->password()}, {"host", url->host()},         {"hostname", url->hostname()},
        {"port", url->port()},         {"pathname", url->pathname()}, {"search", url->search()},
        {"hash", url->hash()},         {"origin", url->origin()},
    };
    std::cout << parts.dump() << "\n";
    return 0;
}
