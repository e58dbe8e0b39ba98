#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <variant>

#include "client/command_line.h"
#include "client/held_buttons.h"

namespace kestrim::client {

using TimePoint = std::chrono::steady_clock::time_point;

// What became of a command handed to the client.
enum class SendStatus {
    Queued,      // it goes to the agent in its turn
    OriginFull,  // this origin has its limit of bytes waiting: it sends faster than the agent takes
    QueueFull,   // all origins together have the client's limit waiting; room comes as the agent reads
    Stalled,     // the queue has stayed full for the stall timeout: the agent has stopped reading
    AgentGone,   // the agent no longer reads its input
    Closed,      // the origin has been closed
};

// The commands waiting for the agent: one queue per origin, taken in turn,
// one line (or one piece of a text being typed) from each origin with
// something waiting, so that no origin waits behind another's long text.
// It keeps account of the bytes each origin has waiting, refuses what goes
// over an origin's limit or the client's, and tells a full queue that the
// agent has not read from for the stall timeout (Stalled) from one that is
// merely busy (QueueFull). Lines taken are applied to the held buttons, so
// that an origin's release lets go of what it pressed and nothing else.
//
// Pure logic: time comes in as arguments. Threads: one at a time (the
// command writer holds a lock around it).
class CommandQueue {
public:
    struct Limits {
        size_t totalBytes = 8u << 20;
        std::chrono::milliseconds stallTimeout{10000};
    };
    // The longest line the agent reads; no origin's limit is below it.
    static constexpr size_t kLongestLineBytes = 2097152;
    // A batch of short lines ends past this many bytes.
    static constexpr size_t kBatchBytes = 4096;
    // The client's own origin, open from the start, limited by the total only.
    static constexpr OriginId kOwnOrigin = 0;

    explicit CommandQueue(Limits limits);

    OriginId open(size_t byteLimit);
    // Ends an origin: drops what it has waiting, releases what it holds with
    // the next lines taken, and then forgets it.
    void close(OriginId origin);

    SendStatus push(OriginId origin, CommandLine line, TimePoint now);
    // `text` (valid UTF-8) goes as typing lines of a few hundred characters.
    SendStatus pushTyping(OriginId origin, std::string text, TimePoint now);
    // Releases what the origin holds once the lines it queued before are taken.
    SendStatus pushRelease(OriginId origin);
    // Drops the origin's text not yet taken; the piece being typed finishes.
    void stopTyping(OriginId origin);
    // Drops what every origin has waiting, then queues `last` alone: the
    // client's own end.
    void abandon(const CommandLine& last);

    // The next lines for the agent, each with its line feed: about
    // kBatchBytes of short lines at most, and never more than one typing
    // line, so that a stopped text has at most one piece written ahead.
    // Empty when nothing waits.
    std::string take();
    // The agent has read every line `take` handed out so far.
    void delivered() { linesDelivered_ = linesTaken_; }

    // Nothing of the origin waits and the agent has read all its lines.
    bool idle(OriginId origin) const;
    bool allDelivered() const;
    bool holds(OriginId origin) const { return held_.holds(origin); }
    size_t waitingBytes(OriginId origin) const;
    // Since when the queue has refused for want of room, if it is full now.
    std::optional<TimePoint> fullSince() const { return fullSince_; }

private:
    struct Typing {
        std::string text;
        size_t offset = 0;
    };
    struct Release {};
    using Entry = std::variant<CommandLine, Typing, Release>;
    struct Origin {
        size_t limit = 0;
        std::deque<Entry> waiting;
        size_t bytes = 0;
        bool closing = false;
        uint64_t lastLine = 0;  // the count of lines taken when its last one was
    };

    static size_t bytesOf(const Entry& entry);
    SendStatus admit(OriginId origin, size_t bytes, TimePoint now);
    // The origin whose turn it is, of those with something waiting; end() when none has.
    std::map<OriginId, Origin>::iterator nextWithWork();
    // Appends the front entry's line or lines; true when a typing line went.
    bool takeFront(OriginId id, Origin& origin, std::string& batch);
    void appendLine(Origin& origin, const CommandLine& line, std::string& batch);
    void forget(Origin& origin, size_t bytes);

    Limits limits_;
    std::map<OriginId, Origin> origins_;
    OriginId nextId_ = kOwnOrigin + 1;
    OriginId turn_ = kOwnOrigin;  // the first origin to look at for the next line
    size_t totalBytes_ = 0;
    uint64_t linesTaken_ = 0;
    uint64_t linesDelivered_ = 0;
    std::optional<TimePoint> fullSince_;
    HeldButtons held_;
};

}  // namespace kestrim::client
