#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/packet_decoder.h"
#include "tests/support/input_channel.h"

namespace kestrim::test {

struct ChildOptions {
    std::vector<std::string> environment;  // NAME=value entries added to the child's
    bool unsetDisplay = false;
    bool eventLog = false;                 // a pipe on descriptor 3 (the simulated desktop's log)
    std::vector<int> closedDescriptors{};  // of 0, 1 and 2: closed when the agent starts
    bool nonBlockingInput = false;         // standard input handed over non-blocking
    bool nonBlockingOutput = false;        // standard output handed over non-blocking
};

// What the agent's standard input is.
struct StandardInput {
    InputKind kind = InputKind::Pipe;
    // Keeps a hold on the agent's end, so that unreadInput() can read what
    // the agent left there.
    bool inspect = false;
    // There before the agent starts (a regular file ends where its writing
    // stops, so it must hold the agent's input from the start).
    std::string initial;
};

// An agent run as a child process over pipes, as a parent runs it.
class AgentProcess {
public:
    AgentProcess(const std::string& path, ChildOptions options = {}, StandardInput input = {});
    ~AgentProcess();

    void write(std::string_view bytes);
    void writeLine(std::string_view line) { write(std::string(line) + "\n"); }
    void closeInput();
    void closeOutput();  // the parent stops reading: its end of standard output goes away
    void signal(int signo);
    // Waits until the agent has written something not yet read, leaving it unread.
    bool outputPending(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until three quarters of standard output's pipe hold bytes not yet
    // read (a pipe fills by whole pages, so rarely to the last byte): the
    // agent's next frame or two then block in their write. False when it
    // never gets there.
    bool outputFills(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // What the agent left unread on its standard input; once it has ended.
    std::string unreadInput();

    // The next packet, or nothing when the stream ends or time runs out.
    std::optional<client::AgentPacket> nextPacket(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The next video frame, skipping text and cursor packets.
    std::optional<client::VideoFrame> nextFrame(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The frame that answers KEYFRAME|number, skipping frames that answer
    // none; nothing when time runs out or a frame answers another number.
    std::optional<client::VideoFrame> frameAnswering(uint16_t number, std::chrono::milliseconds timeout);
    // The next text line, skipping video and cursor packets.
    std::optional<std::string> nextText(std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The agent's answer to CLIP_GET, decoded; nothing when it gave none.
    std::optional<std::string> clipboardText(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Takes the three lines every agent announces itself with; false when
    // they did not all come.
    bool skipAnnouncements();
    // The same three lines, "<none>" for each that did not come.
    std::vector<std::string> announcements();
    // Reads standard output to its end; returns every packet.
    std::vector<client::AgentPacket> readToEnd(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Lines the simulated desktop logged so far, waiting until `count` are there.
    std::vector<std::string> eventLog(size_t count = 0,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits for the exit; the raw wait status, or nothing on timeout.
    std::optional<int> wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    std::string standardError();
    // Ends the input, reads the output to its end and describes how the agent
    // ended: kCleanEnd when it exited with status 0 and wrote nothing on
    // standard error.
    std::string finishAndDescribeEnd();
    static constexpr const char* kCleanEnd = "exit status 0, nothing on standard error";
    pid_t pid() const { return pid_; }
    // The agent's resident memory now, or -1 once it has gone.
    long residentKilobytes() const;
    // The write system calls the agent has made so far, or -1 once it has gone.
    long writeSystemCalls() const;

private:
    bool fill(int fd, std::string& into, std::chrono::steady_clock::time_point deadline);
    long procFigure(const char* file, std::string_view wanted) const;

    pid_t pid_ = -1;
    InputChannel input_;
    int out_ = -1, err_ = -1, log_ = -1;
    std::optional<int> status_;
    client::PacketDecoder decoder_;
    std::string logBuffer_;
};

// Exit status 0 from a normal exit, as a check.
bool exitedCleanly(std::optional<int> status);

}  // namespace kestrim::test
