/*
 * Produces a tar archive piece by piece from a fixed list of entries. Each entry passes through
 * header, content and padding, and two zero blocks end the archive. next_chunk keeps its place in
 * m_entry and m_piece, while archive_size works out the same total beforehand, so the two must
 * change together.
 */
#include "demo_archive.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace standin {

namespace {

constexpr size_t block_size = 512;
// 2026-01-01 00:00:00 UTC.
constexpr unsigned long long archive_time = 1767225600;
// Serves as the end marker and as the source of padding, which is at most 511 bytes.
constexpr std::array<char, 2 * block_size> zeros{};

constexpr std::string_view readme = "Quarn 导出示例\n"
                                    "==============\n"
                                    "\n"
                                    "这是本地服务替身生成的示例归档，用于演示和测试导出保存功能。\n"
                                    "归档中的内容在每次下载时都完全相同。\n";

constexpr std::string_view project = "{\n"
                                     "  \"name\": \"示例项目\",\n"
                                     "  \"version\": 1,\n"
                                     "  \"created\": \"2026-01-01T00:00:00Z\",\n"
                                     "  \"items\": [\"README.txt\", \"notes/2026-01-05.md\"]\n"
                                     "}\n";

constexpr std::string_view notes = "# 2026 年 1 月 5 日\n"
                                   "\n"
                                   "- 整理导出格式\n"
                                   "- 检查保存对话框\n";

// Rounds up to whole blocks: 0 stays 0, 1 becomes 512, 512 stays 512 and 513 becomes 1024.
size_t padded(size_t size) {
    return (size + block_size - 1) / block_size * block_size;
}

// With width 8, the mode 0644 is written as "0000644" and a NUL.
void put_octal(char* field, size_t width, unsigned long long value) {
    // width - 1 digits and a terminating NUL, as ustar writes numbers.
    std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

// The block starts zeroed, so unused fields and the rest of the name are NUL. The path must fit in
// 100 bytes, because the mode field begins there.
GBytesPtr header_for(const DemoArchive::Entry& entry) {
    std::array<char, block_size> block{};
    std::memcpy(block.data(), entry.path.data(), entry.path.size());
    put_octal(block.data() + 100, 8, entry.is_directory ? 0755 : 0644);
    put_octal(block.data() + 108, 8, 0);
    put_octal(block.data() + 116, 8, 0);
    put_octal(block.data() + 124, 12, entry.content.size());
    put_octal(block.data() + 136, 12, archive_time);
    block[156] = entry.is_directory ? '5' : '0';
    std::memcpy(block.data() + 257, "ustar", 6);
    std::memcpy(block.data() + 263, "00", 2);
    std::memcpy(block.data() + 265, "quarn", 5);
    std::memcpy(block.data() + 297, "quarn", 5);

    // The checksum is taken with its own field filled with spaces, so this must come after every
    // other field is written.
    std::memset(block.data() + 148, ' ', 8);
    unsigned checksum = 0;
    // The cast keeps bytes above 127 from being added as negative numbers where char is signed.
    for (char c : block)
        checksum += static_cast<unsigned char>(c);
    // Six digits are enough: 512 bytes of 255 add up to 130560, which is 377000 in octal.
    std::snprintf(block.data() + 148, 7, "%06o", checksum);
    block[155] = ' ';
    return GBytesPtr(g_bytes_new(block.data(), block.size()));
}

} // namespace

const std::vector<DemoArchive::Entry>& DemoArchive::entries() {
    static const std::vector<Entry> list = {
        {"quarn-export/", "", true},
        {"quarn-export/README.txt", readme, false},
        {"quarn-export/project.json", project, false},
        {"quarn-export/notes/", "", true},
        {"quarn-export/notes/2026-01-05.md", notes, false},
    };
    return list;
}

// Five headers, three files of one block each and the end marker give 2560 + 1536 + 1024 = 5120
// bytes.
uint64_t DemoArchive::archive_size() {
    uint64_t size = zeros.size();
    for (const Entry& entry : entries())
        size += block_size + padded(entry.content.size());
    return size;
}

// The loop steps over empty pieces, because a null result would tell the caller that the archive
// is over.
GBytesPtr DemoArchive::next_chunk() {
    while (true) {
        switch (m_piece) {
        case Piece::Header: {
            if (m_entry == entries().size()) {
                m_piece = Piece::End;
                continue;
            }
            m_piece = Piece::Content;
            return header_for(entries()[m_entry]);
        }
        case Piece::Content: {
            m_piece = Piece::Padding;
            const std::string_view content = entries()[m_entry].content;
            if (content.empty())
                continue;
            return GBytesPtr(g_bytes_new_static(content.data(), content.size()));
        }
        case Piece::Padding: {
            const size_t length =
                padded(entries()[m_entry].content.size()) - entries()[m_entry].content.size();
            // The entry advances only after its padding, since the content and padding steps both
            // read the current one.
            ++m_entry;
            m_piece = Piece::Header;
            if (length == 0)
                continue;
            return GBytesPtr(g_bytes_new_static(zeros.data(), length));
        }
        case Piece::End:
            m_piece = Piece::Done;
            return GBytesPtr(g_bytes_new_static(zeros.data(), zeros.size()));
        case Piece::Done:
            return nullptr;
        }
    }
}

} // namespace standin
