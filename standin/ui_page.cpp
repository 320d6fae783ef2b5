/*
 * Builds the service's HTML page as one string from a fixed beginning, one card for each listed
 * export and a fixed end. Each card carries its absolute download address, its file name and the
 * id of its status line in data attributes. The script in the fixed end reads these on a click and
 * hands the address and file name to the bridge, so the attribute names written in C++ and those
 * read in the script must change together.
 */
#include "ui_page.h"

#include "demo_archive.h"
#include "export_catalog.h"

namespace standin {

namespace {

// Leaves the main element open for the cards; the closing tag is in the other literal. The classes
// ok, error, neutral and unavailable are set by the script, not by the markup, so they look unused
// from here.
constexpr std::string_view head = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Quarn 本地服务</title>
<style>
  :root { color-scheme: light; --accent: #2f6fde; --ink: #1d2433; --muted: #667085; --line: #e4e7ec; }
  * { box-sizing: border-box; }
  body { margin: 0; font-family: "Noto Sans CJK SC", "Source Han Sans SC", "PingFang SC", "Microsoft YaHei", sans-serif;
         color: var(--ink); background: linear-gradient(160deg, #f4f7fb 0%, #eef1f8 100%); min-height: 100vh; }
  header { padding: 32px 40px 24px; background: #1d2433; color: #fff; }
  header h1 { margin: 0 0 6px; font-size: 26px; font-weight: 600; letter-spacing: 1px; }
  header p { margin: 0; color: #c3cad8; font-size: 14px; }
  main { max-width: 880px; margin: 0 auto; padding: 28px 24px 48px; }
  h2 { font-size: 17px; margin: 28px 0 12px; }
  .card { display: flex; align-items: center; gap: 16px; background: #fff; border: 1px solid var(--line);
          border-radius: 10px; padding: 16px 18px; margin-bottom: 10px; box-shadow: 0 1px 2px rgba(16,24,40,.04); }
  .card .info { flex: 1; min-width: 0; }
  .card .title { font-weight: 600; }
  .card .meta { color: var(--muted); font-size: 13px; margin-top: 4px; }
  .status { font-size: 13px; margin-top: 6px; min-height: 1em; word-break: break-all; }
  .status.ok { color: #067647; } .status.error { color: #b42318; } .status.neutral { color: var(--muted); }
  button, .link { font: inherit; font-size: 14px; border-radius: 8px; padding: 8px 18px; cursor: pointer; }
  button { border: none; background: var(--accent); color: #fff; }
  button:hover { background: #2559b8; }
  button:disabled { background: #98a2b3; cursor: default; }
  button.unavailable { background: #98a2b3; }
  .links { display: flex; flex-wrap: wrap; gap: 10px; }
  .link { display: inline-block; text-decoration: none; color: var(--accent); border: 1px solid var(--accent); background: #fff; }
  .link:hover { background: #eef4ff; }
  details { margin-top: 28px; }
  summary { cursor: pointer; font-weight: 600; }
  .note { color: var(--muted); font-size: 13px; }
  footer { color: var(--muted); font-size: 12px; text-align: center; margin-top: 36px; }
</style>
</head>
<body>
<header>
  <h1>Quarn</h1>
  <p>本地服务替身：在安装正式的本地服务之前，用于演示和测试桌面客户端。</p>
</header>
<main>
)";

// The script stands after the cards, so its button query finds them without waiting for the load
// event. It looks the bridge up anew on load, on focus and on each click, since the bridge can
// appear late. While a save runs the button is disabled, and refresh leaves disabled buttons
// alone; the finally block must therefore enable the button before refreshing it, or the "saving"
// label would stay. A null or undefined path from the bridge is shown as cancelled, and a rejected
// call as an error.
constexpr std::string_view tail = R"(
<h2>链接</h2>
<div class="links">
  <a class="link" id="link-website" href="https://example.com/" target="_blank">在浏览器中打开网站</a>
  <a class="link" id="link-mail" href="mailto:support@example.com">发送邮件给支持团队</a>
  <button id="open-help" type="button">在新窗口中打开帮助</button>
</div>
<footer>Quarn 本地服务替身</footer>
</main>
<script>
(function () {
  "use strict";
  const UNAVAILABLE = "桥接不可用";
  function bridge() {
    const b = window.__quarnBridge;
    return b && typeof b.invoke === "function" ? b : null;
  }
  function show(status, text, kind) {
    status.textContent = text;
    status.className = "status " + kind;
  }
  function refresh(button) {
    if (button.disabled) return; // saving; its label says so
    const available = bridge() !== null;
    button.textContent = available ? "保存" : UNAVAILABLE;
    button.classList.toggle("unavailable", !available);
  }
  async function save(button) {
    const status = document.getElementById(button.dataset.status);
    buttons.forEach(refresh);
    if (!bridge()) {
      show(status, "无法保存：" + UNAVAILABLE + "。", "error");
      return;
    }
    button.disabled = true;
    button.textContent = "保存中…";
    show(status, "", "neutral");
    try {
      const url = button.dataset.url;
      const fileName = button.dataset.fileName;
      const path = await window.__quarnBridge.invoke("save_export_archive", { url, fileName });
      if (path === null || path === undefined) show(status, "已取消", "neutral");
      else show(status, "已保存到 " + path, "ok");
    } catch (error) {
      show(status, error instanceof Error ? error.message : String(error), "error");
    } finally {
      button.disabled = false;
      refresh(button);
    }
  }
  const buttons = document.querySelectorAll("button[data-url]");
  window.addEventListener("focus", () => buttons.forEach(refresh));
  for (const button of buttons) {
    refresh(button);
    button.addEventListener("click", () => save(button));
  }
  window.addEventListener("load", () => {
    // The bridge may arrive after this script ran.
    buttons.forEach(refresh);
    // Tells the service (and a benchmark reading its output) that the page has loaded.
    fetch("/api/v1/page-loaded", { cache: "no-store" }).catch(() => {});
  });
  document.getElementById("open-help").addEventListener("click", () => {
    window.open("https://example.com/help", "_blank");
  });
})();
</script>
</body>
</html>
)";

// Builds a new string in one pass, so an ampersand it has just written is not escaped again: "a&b"
// becomes "a&amp;b". Both kinds of quote are covered, which makes the result fit for attribute
// values as well as text. The bytes of multi-byte UTF-8 characters match no case and pass through
// unchanged.
std::string escape_html(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The largest unit is tried first and the division drops the remainder: 1,572,864 bytes, or one
// and a half MiB, shows as "1 MiB", while 1023 stays a plain byte count.
std::string size_text(uint64_t bytes) {
    if (bytes >= 1024 * 1024)
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes >= 1024)
        return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " 字节";
}

// Writes one export as a block with a title, a details line, an empty status line and a save
// button. The script fills the status line in later.
std::string card(const ExportEntry& entry, std::string_view origin) {
    std::string url = std::string(origin) + std::string(entry.path);
    // The catalog's query has no leading question mark, so it is added here, and only when there
    // is a query.
    if (!entry.query.empty())
        url += "?" + std::string(entry.query);
    // With its dots replaced, "a.tar.gz" becomes "a-tar-gz". The ids are built from this, so file
    // names on the page must still differ after the replacement. The id goes into the attributes
    // unescaped, so a file name must consist of characters that can stand there as they are.
    std::string id(entry.file_name);
    for (char& c : id) {
        if (c == '.')
            c = '-';
    }
    std::string meta = escape_html(entry.file_name);
    // The size is added for the demo archive alone, and comes from the archive code so that the
    // page needs no number of its own.
    if (entry.kind == ExportKind::DemoArchive)
        meta += " · " + size_text(DemoArchive::archive_size());
    meta += " · " + escape_html(entry.description);
    // The status id is written twice, as the id of the empty line and as the button's data-status,
    // and the script finds one through the other. Escaping the address is harmless to the
    // download, because the browser turns "&amp;" back into "&" before the script reads the
    // attribute.
    return "<div class=\"card\">\n  <div class=\"info\">\n    <div class=\"title\">" +
           escape_html(entry.title) + "</div>\n    <div class=\"meta\">" + meta +
           "</div>\n    <div class=\"status\" id=\"status-" + id +
           "\"></div>\n  </div>\n  <button type=\"button\" id=\"save-" + id + "\" data-url=\"" +
           escape_html(url) + "\" data-file-name=\"" + escape_html(entry.file_name) +
           "\" data-status=\"status-" + id + "\">保存</button>\n</div>\n";
}

} // namespace

// Goes through the catalog twice, so that the archives come before the fault examples whatever
// their order in the catalog. Within each group catalog order is kept, and an entry listed as
// neither is left off the page.
std::string render_ui_page(std::string_view origin) {
    std::string page(head);
    page += "<h2>导出文件</h2>\n";
    for (const ExportEntry& entry : ExportCatalog::entries()) {
        if (entry.listing == Listing::Archive)
            page += card(entry, origin);
    }
    // A details element starts out collapsed, so the failing exports stay hidden until the reader
    // opens it. It must be closed again before the tail, or the links would be folded away with
    // them.
    page += "<details>\n<summary>故障演示</summary>\n<p "
            "class=\"note\">这些导出会以各种方式失败，用于查看客户端给出的提示。</p>\n";
    for (const ExportEntry& entry : ExportCatalog::entries()) {
        if (entry.listing == Listing::Fault)
            page += card(entry, origin);
    }
    page += "</details>\n";
    page += tail;
    return page;
}

} // namespace standin
