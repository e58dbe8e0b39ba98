#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "client/command_queue.h"

namespace kestrim::client {

class CommandWriter;

// The commands of one origin: a server with several clients gives each its
// own (a browser tab), so that the agent client knows who pressed which
// button, and one client's flood or end touches nobody else. Commands of one
// origin reach the agent in the order queued; origins take turns, a line at
// a time.
//
// Nothing here waits on the agent: each call returns at once, and a
// SendStatus says what became of the command.
//
// Threads: any, several at once. Lifetime: closing it, or its end, drops
// what it still has waiting and releases the buttons it holds (and no other
// origin holds). It may outlive its AgentClient, and then reports AgentGone.
class InputOrigin {
public:
    InputOrigin() = default;
    InputOrigin(std::shared_ptr<CommandWriter> writer, OriginId id);
    InputOrigin(InputOrigin&& other) noexcept;
    InputOrigin& operator=(InputOrigin&& other) noexcept;
    ~InputOrigin() { close(); }

    SendStatus submit(const CommandLine& command);
    // Types UTF-8 text of any length, as typing lines of at most
    // kTypingChunkCharacters characters. Throws InvalidCommand when `text` is
    // not valid UTF-8.
    SendStatus type(std::string_view text);
    // Drops the text this origin still has to type. The line the agent is
    // typing finishes (it reads a line whole), and at most one more, already
    // in the pipe; each typing line presses and lifts its own keys, so
    // nothing stays pressed.
    void stopTyping();
    // Releases the buttons this origin holds, once the commands it queued
    // before have been taken: explicit releases, of what no other origin
    // holds too.
    SendStatus releaseHeld();
    // Presses of this origin that the agent holds, or will once it has read
    // the lines already taken.
    bool holdsInput() const;
    size_t waitingBytes() const;
    // Waits until the agent has read every line of this origin; false when
    // it has not by the timeout, or has gone.
    bool waitUntilTaken(std::chrono::milliseconds timeout) const;
    // Drops what waits, releases what this origin holds, and ends it.
    void close();

private:
    std::shared_ptr<CommandWriter> writer_;
    OriginId id_ = CommandQueue::kOwnOrigin;
};

}  // namespace kestrim::client
