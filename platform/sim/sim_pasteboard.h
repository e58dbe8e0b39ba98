#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/pasteboard.h"

namespace kestrim {

// A pasteboard for tests: its content is settable, including content with no
// plain-text form (an image only); it can be told that writes fail, as when
// no desktop is reachable; it records every operation asked of it, in order.
//
// Threads: any thread; its own lock guards content and records, and is never
// held while calling out.
class SimPasteboard final : public Pasteboard {
public:
    // Nothing: the pasteboard holds something other than text, or nothing.
    void setText(std::optional<std::string> text);
    std::optional<std::string> text() const;
    // While set, clear and writeText fail and change nothing.
    void failWrites(bool fail);

    // "clear", "writeText <n> bytes", "readText", "handOver"; failed writes
    // end in " failed".
    std::vector<std::string> operations() const;
    void clearRecords();

    bool clear() override;
    bool writeText(std::string_view utf8) override;
    std::optional<std::string> readText(size_t maxBytes) override;
    void handOver() override;

private:
    mutable std::mutex lock_;
    std::optional<std::string> text_;
    bool failWrites_ = false;
    std::vector<std::string> operations_;
};

}  // namespace kestrim
