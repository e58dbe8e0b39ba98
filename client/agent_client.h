#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/command_line.h"
#include "client/packet_decoder.h"

namespace kestrim::client {

// What the agent announced when it started.
struct Announcement {
    bool screenRecording = false;  // "PERM|SCREEN=1": the screen can be captured
    bool accessibility = false;    // "PERM|AX=1": synthetic input can be posted
    int displayWidth = 0;          // the main display, in points
    int displayHeight = 0;
};

// The agent could not be started or did not speak the protocol.
class AgentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AgentOptions {
    std::string agentPath = "kestrim-agent";
    std::vector<std::string> extraEnvironment;  // NAME=value entries for the child
    std::chrono::milliseconds startupTimeout{10000};
    // The agent's standard error goes to /dev/null rather than the parent's,
    // for an agent that may outlive whoever reads the parent's output.
    bool detachStandardError = false;
};

// An agent started as a child process: commands in on its standard input,
// packets out of its standard output.
//
// Threads: one thread at a time, except that one thread may send while
// another reads packets (they use separate pipes). Lifetime: the destructor closes the agent's
// input, which ends it (releasing anything it held), and reaps it.
class AgentClient {
public:
    // Starts the agent and waits for its three announcement lines.
    explicit AgentClient(AgentOptions options = {});
    ~AgentClient();
    AgentClient(const AgentClient&) = delete;
    AgentClient& operator=(const AgentClient&) = delete;

    const Announcement& announcement() const { return announcement_; }

    void send(const CommandLine& command);
    // The next packet; nothing when the timeout passes or the agent's output
    // has ended (see outputEnded). Throws MalformedStream on a corrupt stream.
    std::optional<AgentPacket> nextPacket(std::chrono::milliseconds timeout);
    // The same, with the packet's bytes as they came, to pass on unchanged.
    std::optional<FramedPacket> nextFramedPacket(std::chrono::milliseconds timeout);
    // The next text line, skipping frames and cursor reports.
    std::optional<std::string> nextText(std::chrono::milliseconds timeout);
    bool outputEnded() const { return outputEnded_; }

    // Ends the agent's input: it finishes the commands sent, releases held
    // input and exits. Returns its exit status, or nothing if it has not
    // exited within the timeout.
    std::optional<int> finish(std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
    pid_t pid() const { return pid_; }

private:
    void readAnnouncement(std::chrono::steady_clock::time_point deadline);
    // Feeds the decoder what the agent has written by the deadline; false
    // when nothing came in time or the output has ended.
    bool receive(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool outputEnded_ = false;
    std::optional<int> exitStatus_;
    PacketDecoder decoder_;
    Announcement announcement_;
};

// Parses the three announcement lines; throws AgentError when one is not
// what the protocol says.
Announcement parseAnnouncement(const std::string& screen, const std::string& accessibility,
                               const std::string& ready);

}  // namespace kestrim::client
