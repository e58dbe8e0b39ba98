#include "core/command_reader.h"

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>

#include "core/unicode_text.h"

namespace kestrim {
namespace {

constexpr size_t kChunkBytes = 65536;

// Appends `bytes` without their carriage returns while the line holds fewer
// than `maxLineBytes`; the rest is dropped.
void appendToLine(std::string& line, std::span<const uint8_t> bytes, size_t maxLineBytes) {
    while (!bytes.empty() && line.size() < maxLineBytes) {
        const auto carriageReturn = std::find(bytes.begin(), bytes.end(), '\r');
        const size_t run = static_cast<size_t>(carriageReturn - bytes.begin());
        line.append(reinterpret_cast<const char*>(bytes.data()), std::min(run, maxLineBytes - line.size()));
        bytes = bytes.subspan(std::min(run + 1, bytes.size()));
    }
}

}  // namespace

CommandReader::CommandReader(std::unique_ptr<InputSource> input, size_t maxLineBytes)
    : input_(std::move(input)), maxLineBytes_(maxLineBytes), chunk_(kChunkBytes) {}

std::optional<std::string> CommandReader::readCommandLine() {
    std::string line;
    for (;;) {
        const ssize_t n = input_->take(chunk_.data(), chunk_.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) {
            if (line.empty() || !unicode::isValidUtf8(line)) return std::nullopt;
            return line;
        }
        std::span<const uint8_t> bytes(chunk_.data(), static_cast<size_t>(n));
        // The source stops after a line feed, so one can only be the last byte.
        const bool lineEnded = bytes.back() == '\n';
        appendToLine(line, lineEnded ? bytes.first(bytes.size() - 1) : bytes, maxLineBytes_);
        if (lineEnded) {
            if (!unicode::isValidUtf8(line)) line.clear();
            return line;
        }
    }
}

}  // namespace kestrim
