#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/input_source.h"

namespace kestrim {

// Turns the bytes of standard input into command lines. It takes nothing
// beyond the current line's line feed: that promise is its input source's.
//
// Threads: the main thread only.
class CommandReader {
public:
    CommandReader(std::unique_ptr<InputSource> input, size_t maxLineBytes);

    // One line without its line feed (carriage returns dropped, cut to the
    // line limit; the empty string when not valid UTF-8), or nothing at end
    // of input.
    std::optional<std::string> readCommandLine();
    // True when the next line is known to be waiting already.
    bool lineWaiting() const { return input_->lineWaiting(); }

private:
    std::unique_ptr<InputSource> input_;
    size_t maxLineBytes_;
    std::vector<uint8_t> chunk_;  // the bytes of one take; nothing is kept here between calls
};

}  // namespace kestrim
