#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "client/agent_options.h"
#include "client/child_process.h"
#include "client/command_line.h"
#include "client/input_origin.h"
#include "client/packet_decoder.h"

namespace kestrim::client {

class CommandWriter;

// What the agent announced when it started.
struct Announcement {
    bool screenRecording = false;  // "PERM|SCREEN=1": the screen can be captured
    bool accessibility = false;    // "PERM|AX=1": synthetic input can be posted
    int displayWidth = 0;          // the main display, in points
    int displayHeight = 0;
};

// An agent started as a child process: commands in on its standard input,
// packets out of its standard output.
//
// Sending. The agent reads its next line only once the current command is
// done, and typing a long text can take minutes; so commands never go
// straight to the pipe. They wait in a bounded queue that a thread of the
// client's own writes from, at most a page ahead of the agent. Queueing
// never waits on the agent: an InputOrigin's calls return at once with a
// SendStatus; `send` and `type` here wait for room, but no longer than the
// stall timeout, and then throw AgentStalled. Long text goes as typing lines
// of a few hundred characters, so that it can be stopped between them and
// other origins' commands go in between.
//
// Held input. Each origin (input(), and one per client from openOrigin)
// keeps account of the buttons it pressed; its end releases those with
// explicit releases, and leaves alone what another origin holds. RELEASE_ALL
// is for the owner's own end (`abandon`).
//
// Threads: queueing (here and on any InputOrigin) from any thread at once;
// reading packets from one thread at a time, beside them; `finish` and the
// destructor from the owner's thread, with nothing else running.
//
// Lifetime: a constructor that throws leaves nothing behind: no child, no
// descriptor. The destructor drops what is still queued, sends RELEASE_ALL,
// closes the agent's input (which ends it, releasing anything it held), and
// ends and reaps it: SIGTERM when it has not exited within a second, SIGKILL
// two seconds later.
class AgentClient {
public:
    // Starts the agent and waits for its three announcement lines.
    explicit AgentClient(AgentOptions options = {});
    ~AgentClient();
    AgentClient(const AgentClient&) = delete;
    AgentClient& operator=(const AgentClient&) = delete;

    const Announcement& announcement() const { return announcement_; }

    // The client's own origin, for callers with one source of input.
    InputOrigin& input() { return own_; }
    // An origin for one client of the caller's; at most `byteLimit` bytes of
    // it wait at a time (never below 2 MiB, the longest line).
    InputOrigin openOrigin(size_t byteLimit);
    // Queues a command of the own origin, waiting while the queue is full.
    // Throws AgentStalled when it stays full for the stall timeout, and
    // AgentError when the agent no longer reads its input.
    void send(const CommandLine& command);
    // Queues text of any length to type, as `send` does (InvalidCommand when
    // it is not UTF-8).
    void type(std::string_view text);
    // Drops every origin's waiting commands and queues RELEASE_ALL: the
    // owner's end, when nothing queued is to be carried out any more.
    void abandon();

    // The next packet; nothing when the timeout passes or the agent's output
    // has ended (see outputEnded). Throws MalformedStream on a corrupt stream.
    std::optional<AgentPacket> nextPacket(std::chrono::milliseconds timeout);
    // The same, with the packet's bytes as they came, to pass on unchanged.
    std::optional<FramedPacket> nextFramedPacket(std::chrono::milliseconds timeout);
    // The next text line, skipping frames and cursor reports.
    std::optional<std::string> nextText(std::chrono::milliseconds timeout);
    bool outputEnded() const { return outputEnded_; }

    // Lets the agent read every queued command (as long as it keeps reading:
    // one that reads nothing for the stall timeout ends the wait), then ends
    // its input: it releases held input and exits. Returns its exit status,
    // or nothing if it has not exited within the timeout of the input's end.
    std::optional<int> finish(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    pid_t pid() const { return child_.pid(); }

private:
    void readAnnouncement(std::chrono::steady_clock::time_point deadline);
    // Feeds the decoder what the agent has written by the deadline; false
    // when nothing came in time or the output has ended.
    bool receive(std::chrono::steady_clock::time_point deadline);
    void throwFor(SendStatus status);
    // Stops the writer by the deadline and ends the agent's input; an agent
    // whose last line was cut short is ended first, so that it never runs
    // the part it got.
    void endInput(std::chrono::steady_clock::time_point deadline);

    AgentOptions options_;
    ChildProcess child_;
    UniqueFd output_;
    std::shared_ptr<CommandWriter> writer_;
    InputOrigin own_;
    bool outputEnded_ = false;
    PacketDecoder decoder_;
    Announcement announcement_;
};

// Parses the three announcement lines; throws AgentError when one is not
// what the protocol says.
Announcement parseAnnouncement(const std::string& screen, const std::string& accessibility,
                               const std::string& ready);

}  // namespace kestrim::client
