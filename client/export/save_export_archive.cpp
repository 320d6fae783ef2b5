/*
 * Saves an export in a fixed order: the address is checked before the user is asked for a path,
 * and the request starts only once a path is chosen. The response streams through ExportFile into
 * a ReplacementFile, and download() commits that file only after the session reports the whole
 * transfer as successful.
 */
#include "export/save_export_archive.h"

#include "base/utf8.h"
#include "export/export_address.h"
#include "http/replacement_file.h"
#include "http/session.h"
#include "url/url.h"

#include <optional>
#include <span>

namespace quarn {

namespace {

platform::Failure<std::string> failure(const char* message, const platform::Error& error) {
    return platform::fail(std::string(message) + error.message());
}

// Writes a successful response's body into a new file that replaces the
// chosen path once the body is complete; refuses any other response unread.
// Its errors are the page's messages.
class ExportFile : public platform::http::ResponseSink {
  public:
    ExportFile(std::filesystem::path path, std::filesystem::path staging_directory)
        : m_path(std::move(path)), m_staging_directory(std::move(staging_directory)) {}

    platform::Result<void> start(const platform::http::ResponseHead& head) override {
        if (!head.is_success())
            return platform::fail(platform::Error("下载导出文件失败（HTTP " + head.status_text() + "）"));
        // Created only after the status was accepted, so a 404 answer returns above without
        // touching the disk.
        auto file = platform::http::ReplacementFile::create(m_path, m_staging_directory);
        if (!file)
            return write_failure(file.error());
        m_file.emplace(std::move(*file));
        return {};
    }

    // Needs a start() that succeeded: until then m_file is empty and must not be dereferenced.
    // commit() relies on the same.
    platform::Result<void> write(std::span<const std::byte> data) override {
        if (auto written = m_file->write(data); !written)
            return write_failure(written.error());
        return {};
    }

    // Called by download() after the transfer, not from within it, so a body that breaks off
    // midway never gets this far.
    platform::Result<void> commit() {
        if (auto committed = m_file->commit(); !committed)
            return write_failure(committed.error());
        return {};
    }

  private:
    static platform::Failure<platform::Error> write_failure(const platform::Error& error) {
        return platform::fail(platform::Error("写入导出文件失败：" + error.message()));
    }

    std::filesystem::path m_path;
    std::filesystem::path m_staging_directory;
    std::optional<platform::http::ReplacementFile> m_file;
};

// Downloads `url` into a new file that replaces `path` only when complete.
platform::Result<void, std::string> download(const std::string& url, const std::filesystem::path& path,
                                             const std::filesystem::path& staging_directory) {
    using Stage = platform::http::TransferError::Stage;
    ExportFile file(path, staging_directory);
    platform::http::Session session;
    // The redirect rule is handed to the session because the check in save_export_archive covers
    // only the first address.
    if (auto received = session.get(url, follow_local_redirect, file); !received) {
        const auto& error = received.error();
        switch (error.stage) {
        case Stage::Request:
            return failure("下载导出文件失败：", error.error);
        case Stage::Body:
            return failure("读取导出文件失败：", error.error);
        // ExportFile has already worded this error for the page in start() or write(), so it
        // passes on without a second prefix.
        case Stage::Sink:
            return platform::fail(error.error.message());
        }
    }
    if (auto committed = file.commit(); !committed)
        return platform::fail(committed.error().message());
    return {};
}

} // namespace

platform::Result<nlohmann::json, std::string>
save_export_archive(const std::string& url, const std::string& file_name,
                    const SavePathChooser& choose_save_path, const std::filesystem::path& staging_directory) {
    auto address = platform::url::Url::parse(url);
    if (!address)
        return failure("下载地址无效：", address.error());
    if (!is_local_export_address(*address))
        return platform::fail(std::string("只允许保存本地服务导出的文件。"));

    auto chosen = choose_save_path(file_name);
    if (!chosen)
        return failure("保存路径无效：", chosen.error());
    // Result and optional are separate layers: a failed Result was answered above as an error,
    // while an empty optional in a good one is a cancelled dialog.
    if (!*chosen)
        return nlohmann::json(nullptr);
    const std::filesystem::path& path = **chosen;

    // The request goes to the serialization of the address that was checked,
    // never to the page's own text, which another parser might read otherwise.
    if (auto saved = download(address->href(), path, staging_directory); !saved)
        return platform::fail(saved.error());
    // A Linux path may hold bytes that are not UTF-8, and nlohmann::json throws by default when it
    // serializes such a string.
    return nlohmann::json(platform::decode_utf8_lossy(path.native()));
}

} // namespace quarn
