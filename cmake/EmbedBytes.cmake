# cmake -DINPUT=file -DOUTPUT=file.cpp -DNAME=symbol -P EmbedBytes.cmake
# Writes a C++ file defining `std::span<const std::uint8_t> quarn::embedded::NAME()`
# over the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}; do not edit.
#include <cstdint>
#include <span>

namespace quarn::embedded {

namespace {
const std::uint8_t data[] = {
    ${bytes}
};
} // namespace

std::span<const std::uint8_t> ${NAME}() { return data; }

} // namespace quarn::embedded
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
