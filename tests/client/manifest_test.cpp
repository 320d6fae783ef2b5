#include "file_text.h"
#include "manifest/application_manifest.h"
#include "shell/brotli.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

const std::filesystem::path client_sources = QUARN_CLIENT_SOURCE_DIR;

using quarn_test::read_file;

TEST(Manifest, IdentityAndPackageInformation) {
    const auto manifest = quarn::build_manifest();
    EXPECT_EQ(manifest.product_name, "Quarn");
    EXPECT_EQ(manifest.version, "0.1.3");
    EXPECT_EQ(manifest.parsed_version.major, 0u);
    EXPECT_EQ(manifest.parsed_version.minor, 1u);
    EXPECT_EQ(manifest.parsed_version.patch, 3u);
    EXPECT_EQ(manifest.identifier, "app.quarn.client");

    EXPECT_EQ(manifest.package.name, "Quarn");
    EXPECT_EQ(manifest.package.version, manifest.parsed_version);
    EXPECT_EQ(manifest.package.authors, "Quarn");
    EXPECT_EQ(manifest.package.description, "Quarn desktop client");
    EXPECT_EQ(manifest.package.package_name, "quarn-client");
}

TEST(Manifest, DeclaresNoWindowsAndTurnsEverythingOptionalOff) {
    const auto manifest = quarn::build_manifest();
    EXPECT_TRUE(manifest.windows.empty());

    const auto& security = manifest.security;
    EXPECT_FALSE(security.content_security_policy);
    EXPECT_FALSE(security.development_content_security_policy);
    EXPECT_FALSE(security.freeze_prototypes);
    EXPECT_FALSE(security.local_file_serving.enabled);
    EXPECT_TRUE(security.local_file_serving.allowed_paths.empty());
    EXPECT_EQ(security.isolation, platform::shell::BridgeIsolation::None);
    EXPECT_TRUE(security.asset_response_headers.empty());
    EXPECT_TRUE(security.inline_permission_sets.empty());

    const auto& switches = manifest.switches;
    EXPECT_FALSE(switches.global_script_interface);
    EXPECT_FALSE(switches.identifier_as_toolkit_app_id);
    EXPECT_FALSE(switches.foreign_platform_window_features);
    EXPECT_FALSE(switches.tray_icon);
    EXPECT_FALSE(switches.directory_name_override);
    EXPECT_TRUE(manifest.facilities.empty());
}

TEST(Manifest, PackageSettingsNameTheIconsInOrderAndTheServiceAlone) {
    const auto settings = quarn::build_manifest().package_settings;
    EXPECT_TRUE(settings.enabled);
    EXPECT_EQ(settings.formats, platform::shell::PackageFormats::All);
    const std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                            "icons/icon.icns", "icons/icon.ico"};
    EXPECT_EQ(settings.icons, icons);
    for (const auto& icon : icons)
        EXPECT_TRUE(std::filesystem::is_regular_file(client_sources / icon)) << icon;
    EXPECT_EQ(settings.external_binaries, std::vector<std::string>{"binaries/quarn"});
    EXPECT_FALSE(settings.publisher || settings.homepage || settings.copyright || settings.license ||
                 settings.category || settings.short_description || settings.long_description);
    EXPECT_TRUE(settings.file_associations.empty());
    EXPECT_TRUE(settings.resources.empty());
}

// The window icon is the first icon file's picture, as raw RGBA.
TEST(Manifest, DefaultWindowIconIsThePictureOfTheFirstIconFile) {
    const auto icon = quarn::build_manifest().default_window_icon;
    ASSERT_EQ(icon.width, 32u);
    ASSERT_EQ(icon.height, 32u);
    ASSERT_EQ(icon.pixels.size(), 4096u);

    GError* error = nullptr;
    GdkPixbuf* png = gdk_pixbuf_new_from_file((client_sources / "icons/32x32.png").c_str(), &error);
    ASSERT_NE(png, nullptr) << error->message;
    ASSERT_EQ(gdk_pixbuf_get_width(png), 32);
    ASSERT_EQ(gdk_pixbuf_get_height(png), 32);
    ASSERT_TRUE(gdk_pixbuf_get_has_alpha(png));
    const int stride = gdk_pixbuf_get_rowstride(png);
    const guchar* pixels = gdk_pixbuf_get_pixels(png);
    for (int row = 0; row < 32; ++row)
        ASSERT_EQ(0, std::memcmp(pixels + row * stride, icon.pixels.data() + row * 32 * 4, 32 * 4))
            << "row " << row;
    g_object_unref(png);
}

TEST(Manifest, TheOnlyAssetIsTheBuiltInPage) {
    const auto manifest = quarn::build_manifest();
    EXPECT_EQ(manifest.asset_directory, "frontend");
    EXPECT_EQ(manifest.assets.size(), 1u);
    const auto compressed = manifest.assets.compressed("/index.html");
    ASSERT_TRUE(compressed);
    const auto page = platform::shell::brotli_decode(*compressed);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->size(), 258u);
    EXPECT_EQ(*page, read_file(client_sources / "frontend/index.html"));
}

} // namespace
