#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kestrim {

// The desktop's shared clipboard, seen as plain text only. Every other
// application reads and replaces it too, so what was written is not
// necessarily what is read next.
//
// Threads: called on the main thread only, one call at a time (the clipboard
// commands and the end of input). A backend may serve other applications from
// a thread of its own while the agent lives.
//
// Errors: nothing throws. A write that did not reach the desktop answers
// false; a read that finds no text, or gives up waiting, answers nothing.
// Every operation returns within a bounded time (about a second for a read
// from a silent owner, a few seconds for the hand-over).
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Removes everything, leaving the pasteboard empty. False when it could
    // not be written; its content is then whatever it was.
    virtual bool clear() = 0;
    // Puts `utf8` (valid UTF-8, not empty) on the pasteboard just cleared.
    // False when it could not be written.
    virtual bool writeText(std::string_view utf8) = 0;
    // The plain text, always valid UTF-8, or nothing when there is none (an
    // empty pasteboard, content without a plain-text form, an owner that did
    // not answer). A text longer than `maxBytes` may come back shortened, but
    // never to fewer than `maxBytes` bytes: the caller makes the cut.
    virtual std::optional<std::string> readText(size_t maxBytes) = 0;
    // The input has ended and the process is about to exit: text the agent
    // put on the pasteboard is handed to whatever keeps it alive after the
    // agent, where the desktop has such a keeper.
    virtual void handOver() = 0;
};

}  // namespace kestrim
