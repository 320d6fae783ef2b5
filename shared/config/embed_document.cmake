# Writes OUTPUT, a C++ file that holds the bytes of INPUT as the built-in
# configuration document.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include \"config/built_in_document.h\"

namespace quarn::config {

namespace {
const unsigned char document[] = {
    ${bytes}
};
} // namespace

std::string_view built_in_document() { return {reinterpret_cast<const char*>(document), sizeof document}; }

} // namespace quarn::config
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
