/*
 * Holds the table of exports and looks rows up in it. A request path is first turned into a kind,
 * and the kind then gives the full row. Both searches walk the same list, which is built on first
 * use and lives until the process ends.
 */
#include "export_catalog.h"

#include <cstdlib>

namespace standin {

const std::vector<ExportEntry>& ExportCatalog::entries() {
    // The descriptions repeat sizes and targets as plain text, so a change to the constants in
    // ExportCatalog needs a matching change here.
    static const std::vector<ExportEntry> list = {
        {ExportKind::DemoArchive, "/exports/demo-project.tar", "", "demo-project.tar", "示例项目归档",
         "包含说明、项目描述和笔记的 tar 归档。", Listing::Archive},
        {ExportKind::Sized, sized_path, "bytes=16777216", "large-export.bin", "大型数据导出",
         "16 MiB 的数据文件，用于检查大文件的保存。", Listing::Archive},
        {ExportKind::Empty, "/exports/empty.tar", "", "empty.tar", "空白导出", "一个内容为空的文件。",
         Listing::Archive},
        {ExportKind::Missing, "/exports/missing.tar", "", "missing.tar", "不存在的导出",
         "服务返回 404 Not Found。", Listing::Fault},
        {ExportKind::Truncated, "/exports/truncated.tar", "", "truncated.tar", "传输中断的导出",
         "服务声明 1 MiB，只发送 64 KiB 后断开连接。", Listing::Fault},
        {ExportKind::RedirectAway, "/exports/redirect-away.tar", "", "redirect-away.tar", "重定向到外部地址",
         "服务以 302 重定向到 example.com。", Listing::Fault},
        {ExportKind::RedirectLocal, "/exports/redirect-local.tar", "", "redirect-local.tar",
         "重定向到本地导出", "服务以 302 重定向到本机的示例项目归档。", Listing::Fault},
    };
    return list;
}

// The match is exact, so letter case and a trailing slash count.
std::optional<ExportKind> ExportCatalog::kind_for_path(std::string_view path) {
    for (const ExportEntry& entry : entries()) {
        if (entry.path == path)
            return entry.kind;
    }
    return std::nullopt;
}

const ExportEntry& ExportCatalog::entry(ExportKind kind) {
    for (const ExportEntry& entry : entries()) {
        if (entry.kind == kind)
            return entry;
    }
    // Reached only for a kind with no row, so a new ExportKind needs one above.
    std::abort();
}

} // namespace standin
