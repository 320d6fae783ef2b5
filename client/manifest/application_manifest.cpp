#include "manifest/application_manifest.h"

#include "manifest/embedded.h"
#include "manifest/page_permissions.h"

#include <cstdlib>

namespace quarn {

namespace {

constexpr const char* product_name = "Quarn";
constexpr const char* version = "0.1.3";

platform::shell::SemanticVersion parsed_version() {
    auto parsed = platform::shell::SemanticVersion::parse(version);
    // The version is a constant of the program; a bad one is a build mistake.
    if (!parsed)
        std::abort();
    return *parsed;
}

platform::shell::PackageSettings package_settings() {
    platform::shell::PackageSettings settings;
    settings.enabled = true;
    settings.formats = platform::shell::PackageFormats::All;
    settings.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};
    settings.external_binaries = {"binaries/quarn"};
    return settings;
}

} // namespace

platform::shell::ApplicationManifest build_manifest() {
    platform::shell::ApplicationManifest manifest;
    manifest.product_name = product_name;
    manifest.version = version;
    manifest.parsed_version = parsed_version();
    manifest.identifier = application_identifier;
    manifest.package = {product_name, manifest.parsed_version, "Quarn", "Quarn desktop client",
                        "quarn-client"};
    // No window is declared: the main window is opened in code once the
    // local service is healthy.
    manifest.windows = {};
    manifest.security = {};
    manifest.switches = {};
    manifest.default_window_icon = {32, 32, embedded::default_icon_rgba()};
    manifest.asset_directory = "frontend";
    manifest.package_settings = package_settings();
    manifest.facilities = {};
    manifest.permissions = page_permission_table();
    manifest.assets.add("/index.html", embedded::index_html_br());
    return manifest;
}

} // namespace quarn
