#include "export/save_export_archive.h"

#include "base/utf8.h"
#include "export/export_address.h"
#include "http/replacement_file.h"
#include "http/session.h"
#include "url/url.h"

#include <vector>

namespace quarn {

namespace {

// The most of an export held in memory at any time.
constexpr std::size_t chunk_size = 64 * 1024;

platform::Failure<std::string> failure(const char* message, const platform::Error& error) {
    return platform::fail(std::string(message) + error.message());
}

// Downloads `url` into a new file that replaces `path` only when complete.
platform::Result<void, std::string> download(const std::string& url, const std::filesystem::path& path) {
    platform::http::Session session;
    auto response = session.get(url, follow_local_redirect);
    if (!response)
        return failure("下载导出文件失败：", response.error());
    if (!response->is_success())
        return platform::fail("下载导出文件失败（HTTP " + response->status_text() + "）");

    auto file = platform::http::ReplacementFile::create(path);
    if (!file)
        return failure("写入导出文件失败：", file.error());
    std::vector<std::byte> buffer(chunk_size);
    for (;;) {
        auto count = response->read(buffer);
        if (!count)
            return failure("读取导出文件失败：", count.error());
        if (*count == 0)
            break;
        if (auto written = file->write(std::span(buffer).first(*count)); !written)
            return failure("写入导出文件失败：", written.error());
    }
    if (auto committed = file->commit(); !committed)
        return failure("写入导出文件失败：", committed.error());
    return {};
}

} // namespace

platform::Result<nlohmann::json, std::string> save_export_archive(const std::string& url,
                                                                  const std::string& file_name,
                                                                  const SavePathChooser& choose_save_path) {
    auto address = platform::url::Url::parse(url);
    if (!address)
        return failure("下载地址无效：", address.error());
    if (!is_local_export_address(*address))
        return platform::fail(std::string("只允许保存本地服务导出的文件。"));

    auto chosen = choose_save_path(file_name);
    if (!chosen)
        return failure("保存路径无效：", chosen.error());
    if (!*chosen)
        return nlohmann::json(nullptr);
    const std::filesystem::path& path = **chosen;

    // The request goes to the serialization of the address that was checked,
    // never to the page's own text, which another parser might read otherwise.
    if (auto saved = download(address->href(), path); !saved)
        return platform::fail(saved.error());
    return nlohmann::json(platform::decode_utf8_lossy(path.native()));
}

} // namespace quarn
