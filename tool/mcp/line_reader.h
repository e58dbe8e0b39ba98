#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kestrim::tool::mcp {

// Lines of a descriptor, each at most `maxBytes` long: a longer line is
// skipped to its end and reported as such rather than held in memory.
class LineReader {
public:
    struct Line {
        std::string text;       // without the line feed or a carriage return before it
        bool tooLong = false;   // the text is empty: the line was skipped
    };

    LineReader(int fd, size_t maxBytes) : fd_(fd), maxBytes_(maxBytes) {}
    // The next line; nothing at the end of input (a last line without a line
    // feed still counts).
    std::optional<Line> next();

private:
    bool fill();

    int fd_;
    size_t maxBytes_;
    std::string buffer_;
    bool ended_ = false;
};

}  // namespace kestrim::tool::mcp
