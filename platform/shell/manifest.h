#pragma once

#include "shell/asset_table.h"
#include "shell/permissions.h"
#include "shell/semantic_version.h"

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::shell {

// What the shell reports about the program itself.
struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// A window the shell opens by itself when the application starts.
struct WindowDeclaration {
    std::string label;
    std::string url;
    std::string title;
};

// How a page script reaches the bridge.
enum class BridgeIsolation {
    None,          // page scripts talk to the bridge directly
    IsolatedFrame, // through a sandboxed frame that screens every call
};

struct LocalFileServing {
    bool enabled = false;
    std::vector<std::string> allowed_paths;
};

struct SecuritySettings {
    std::optional<std::string> content_security_policy;
    std::optional<std::string> development_content_security_policy;
    bool freeze_prototypes = false;
    LocalFileServing local_file_serving;
    BridgeIsolation isolation = BridgeIsolation::None;
    std::map<std::string, std::string> asset_response_headers;
    // Permission sets carried by the manifest itself, by name; usually they
    // come from the separate permission table instead.
    std::vector<std::string> inline_permission_sets;
};

// Raw RGBA pixels, 4 bytes a pixel, rows top to bottom.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> pixels;
};

// Switches that are off unless an application turns them on.
struct ShellSwitches {
    bool global_script_interface = false;      // expose the shell's script interface as a page global
    bool identifier_as_toolkit_app_id = false; // register the identifier with the toolkit's application
    bool foreign_platform_window_features = false;
    bool tray_icon = false;
    std::optional<std::string> directory_name_override;
};

enum class PackageFormats { All, None };

// Used when the application is packaged for installation, not at run time.
struct PackageSettings {
    bool enabled = false;
    PackageFormats formats = PackageFormats::None;
    std::vector<std::string> icons;
    std::vector<std::string> external_binaries;
    std::optional<std::string> publisher;
    std::optional<std::string> homepage;
    std::optional<std::string> copyright;
    std::optional<std::string> license;
    std::optional<std::string> category;
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    std::vector<std::string> file_associations;
    std::vector<std::string> resources;
};

// Settings for the shell's facilities (child processes, dialogs, opener,
// single-instance guard), by facility name; a facility absent here runs with
// its own defaults.
using FacilitySettings = std::map<std::string, std::map<std::string, std::string>>;

// The constant description of an application that the shell receives when
// the application is built.
struct ApplicationManifest {
    std::string product_name;
    std::string version;
    SemanticVersion parsed_version;
    std::string identifier; // reverse-domain name, also names per-user directories
    PackageInfo package;
    std::vector<WindowDeclaration> windows;
    SecuritySettings security;
    ShellSwitches switches;
    RgbaImage default_window_icon;
    std::string asset_directory;
    PackageSettings package_settings;
    FacilitySettings facilities;
    PagePermissionTable permissions;
    AssetTable assets;
};

} // namespace platform::shell
