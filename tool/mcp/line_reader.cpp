#include "tool/mcp/line_reader.h"

#include <unistd.h>

#include <cerrno>

namespace kestrim::tool::mcp {

bool LineReader::fill() {
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended_ = true;
            return false;
        }
        buffer_.append(chunk, static_cast<size_t>(n));
        return true;
    }
}

std::optional<LineReader::Line> LineReader::next() {
    bool skipping = false;
    size_t scanned = 0;
    for (;;) {
        const size_t feed = buffer_.find('\n', scanned);
        if (feed != std::string::npos) {
            Line line;
            if (skipping || feed > maxBytes_) {
                line.tooLong = true;
            } else {
                line.text = buffer_.substr(0, feed);
                if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
            }
            buffer_.erase(0, feed + 1);
            return line;
        }
        if (buffer_.size() > maxBytes_) {
            skipping = true;
            buffer_.clear();
        }
        scanned = buffer_.size();
        if (ended_ || !fill()) {
            if (buffer_.empty() && !skipping) return std::nullopt;
            Line last{skipping ? std::string() : std::move(buffer_), skipping};
            buffer_.clear();
            return last;
        }
    }
}

}  // namespace kestrim::tool::mcp
