#include "file_text.h"
#include "manifest/application_manifest.h"
#include "shell/brotli.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::filesystem::path client_sources = QUARN_CLIENT_SOURCE_DIR;
const std::filesystem::path packaging_sources = QUARN_PACKAGING_SOURCE_DIR;

using quarn_test::read_file;

// The lines of the desktop entry the packages install for the client.
std::vector<std::string> desktop_entry(const std::string& identifier) {
    return quarn_test::lines_of(read_file(packaging_sources / (identifier + ".desktop")));
}

bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The identity is what the desktop knows the client by: the packaged
// desktop entry is named after the identifier, starts the package's program
// and matches its windows by the program name the shell gives the toolkit.
TEST(Manifest, TheIdentityIsTheOneThePackageAndItsDesktopEntryCarry) {
    const auto manifest = quarn::build_manifest();
    EXPECT_EQ(manifest.version, QUARN_PROJECT_VERSION);
    EXPECT_EQ(manifest.parsed_version.to_string(), manifest.version);
    EXPECT_EQ(manifest.package.version, manifest.parsed_version);
    EXPECT_EQ(manifest.package.name, manifest.product_name);

    const auto entry = desktop_entry(manifest.identifier);
    ASSERT_FALSE(entry.empty()) << "no desktop entry named " << manifest.identifier;
    EXPECT_TRUE(has_line(entry, "Name=" + manifest.product_name));
    EXPECT_TRUE(has_line(entry, "Comment=" + manifest.package.description));
    EXPECT_TRUE(has_line(entry, "Exec=" + manifest.package.package_name));
    EXPECT_TRUE(has_line(entry, "StartupWMClass=" + manifest.package.package_name));
    EXPECT_TRUE(has_line(entry, "Icon=" + manifest.identifier));
}

// Every icon the packages are told to carry is there, in the order given.
TEST(Manifest, PackageSettingsNameFilesThatExistAndTheIconsInOrder) {
    const auto settings = quarn::build_manifest().package_settings;
    const std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                            "icons/icon.icns", "icons/icon.ico"};
    EXPECT_EQ(settings.icons, icons);
    for (const auto& icon : icons)
        EXPECT_TRUE(std::filesystem::is_regular_file(client_sources / icon)) << icon;
    EXPECT_EQ(settings.external_binaries, std::vector<std::string>{"binaries/quarn"});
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
