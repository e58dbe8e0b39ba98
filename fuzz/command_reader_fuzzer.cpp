// The command reader over a look-ahead source on a raw byte stream that
// arrives in pieces of any size, with the look-ahead sometimes refused.
// Every line it returns is valid UTF-8 with no line feed or carriage return
// and within the line limit; after each line nothing beyond that line's line
// feed has been taken; and the reader ends exactly at the stream's end.
#include <cerrno>
#include <cstring>
#include <string>

#include "core/command_reader.h"
#include "core/look_ahead_source.h"
#include "core/utf8.h"

namespace {

struct Stream {
    const uint8_t* data;
    size_t size;
    size_t taken = 0;
    size_t piece;        // bytes that become visible at each look
    size_t refuseAfter;  // looks before the look-ahead is refused
    size_t looks = 0;
};

class FuzzPeeker final : public kestrim::Peeker {
public:
    explicit FuzzPeeker(Stream& s) : s_(s) {}
    ssize_t peek(uint8_t* out, size_t want) override {
        if (++s_.looks > s_.refuseAfter) {
            errno = EINVAL;
            return -1;
        }
        const size_t n = std::min({want, s_.piece, s_.size - s_.taken});
        std::memcpy(out, s_.data + s_.taken, n);
        return static_cast<ssize_t>(n);
    }

private:
    Stream& s_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    Stream s{data + 2, size - 2, 0, size_t{1} + data[0] % 9, data[1] % 5 == 0 ? data[1] / size_t{5} : SIZE_MAX};
    const size_t maxLine = 1 + data[0] % 13;
    auto read = [&s](uint8_t* out, size_t want) -> ssize_t {
        const size_t n = std::min(want, s.size - s.taken);
        std::memcpy(out, s.data + s.taken, n);
        s.taken += n;
        return static_cast<ssize_t>(n);
    };
    kestrim::CommandReader reader(
        std::make_unique<kestrim::LookAheadSource>(read, std::make_unique<FuzzPeeker>(s)), maxLine);
    while (auto line = reader.readCommandLine()) {
        if (line->size() > maxLine || line->find_first_of("\r\n") != std::string::npos ||
            !kestrim::isValidUtf8(*line))
            __builtin_trap();
        if (s.taken < s.size && s.data[s.taken - 1] != '\n') __builtin_trap();  // read past its line
    }
    if (s.taken != s.size) __builtin_trap();
    return 0;
}
