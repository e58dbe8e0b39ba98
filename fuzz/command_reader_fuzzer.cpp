// The command reader on a raw byte stream arriving in pieces of any size.
// Every line it returns is valid UTF-8 with no line feed or carriage return
// and within the line limit, and the reader ends exactly at the stream's end.
#include <cstring>
#include <string>

#include "core/command_reader.h"
#include "core/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte sets the piece size and the line limit, so short limits
    // are explored without megabyte inputs.
    const size_t piece = 1 + data[0] % 7;
    const size_t maxLine = 1 + data[0] % 13;
    const uint8_t* stream = data + 1;
    const size_t length = size - 1;
    size_t at = 0;
    kestrim::CommandReader reader(
        [&](uint8_t* out, size_t want) -> ssize_t {
            const size_t n = std::min({want, piece, length - at});
            std::memcpy(out, stream + at, n);
            at += n;
            return static_cast<ssize_t>(n);
        },
        maxLine);
    size_t lines = 0;
    while (auto line = reader.readCommandLine()) {
        if (line->size() > maxLine || line->find_first_of("\r\n") != std::string::npos ||
            !kestrim::isValidUtf8(*line))
            __builtin_trap();
        if (++lines > length + 1) __builtin_trap();  // a line per byte at most, plus a last one
    }
    if (at != length) __builtin_trap();
    return 0;
}
