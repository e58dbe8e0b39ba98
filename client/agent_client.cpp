#include "client/agent_client.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "client/command_writer.h"
#include "core/utf8.h"

namespace kestrim::client {
namespace {

using Clock = std::chrono::steady_clock;

// At the client's end: how long the last lines may take to go, and how long
// the agent has to exit by itself once its input has ended.
constexpr auto kLastLinesTime = std::chrono::milliseconds(500);
constexpr auto kExitTime = std::chrono::seconds(1);

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool parseFlag(const std::string& line, std::string_view prefix) {
    if (line == std::string(prefix) + "1") return true;
    if (line == std::string(prefix) + "0") return false;
    throw AgentError("unexpected announcement \"" + line + "\" (expected " + std::string(prefix) + "0 or 1)");
}

int parseSize(std::string_view text, const std::string& line) {
    int value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || value < 0)
        throw AgentError("unexpected announcement \"" + line + "\" (expected READY|width|height)");
    return value;
}

}  // namespace

Announcement parseAnnouncement(const std::string& screen, const std::string& accessibility,
                               const std::string& ready) {
    Announcement a;
    a.screenRecording = parseFlag(screen, "PERM|SCREEN=");
    a.accessibility = parseFlag(accessibility, "PERM|AX=");
    const std::string_view r = ready;
    const size_t bar = r.find('|', 6);
    if (!r.starts_with("READY|") || bar == std::string_view::npos)
        throw AgentError("unexpected announcement \"" + ready + "\" (expected READY|width|height)");
    a.displayWidth = parseSize(r.substr(6, bar - 6), ready);
    a.displayHeight = parseSize(r.substr(bar + 1), ready);
    return a;
}

AgentClient::AgentClient(AgentOptions options)
    : options_(std::move(options)), child_(options_), output_(child_.takeOutput()) {
    readAnnouncement(Clock::now() + options_.startupTimeout);
    writer_ = std::make_shared<CommandWriter>(child_.takeInput(),
                                              CommandQueue::Limits{options_.queueBytes, options_.stallTimeout});
    own_ = InputOrigin(writer_, CommandQueue::kOwnOrigin);
}

AgentClient::~AgentClient() {
    if (!writer_) return;
    abandon();
    endInput(Clock::now() + kLastLinesTime);
    child_.waitForExit(Clock::now() + kExitTime);
}

void AgentClient::endInput(Clock::time_point deadline) {
    if (writer_->stop(deadline)) child_.terminate();
    writer_->closeInput();
}

void AgentClient::readAnnouncement(Clock::time_point deadline) {
    std::string lines[3];
    for (auto& line : lines) {
        auto text = nextText(std::chrono::milliseconds(millisecondsUntil(deadline)));
        if (!text) {
            throw AgentError(outputEnded_ ? "the agent ended before announcing itself"
                                          : "the agent did not announce itself in time");
        }
        line = *text;
    }
    announcement_ = parseAnnouncement(lines[0], lines[1], lines[2]);
}

InputOrigin AgentClient::openOrigin(size_t byteLimit) {
    return InputOrigin(writer_, writer_->change([&](CommandQueue& queue) { return queue.open(byteLimit); }));
}

void AgentClient::throwFor(SendStatus status) {
    switch (status) {
    case SendStatus::Queued: return;
    case SendStatus::Stalled:
        throw AgentStalled("the agent has read no command for " +
                           std::to_string(options_.stallTimeout.count() / 1000.0).substr(0, 4) +
                           " s with its queue full: it is stuck in a command");
    default: throw AgentError("the agent no longer reads its input");
    }
}

void AgentClient::send(const CommandLine& command) {
    throwFor(writer_->pushWaiting(
        [&](CommandQueue& queue, TimePoint now) { return queue.push(CommandQueue::kOwnOrigin, command, now); }));
}

void AgentClient::type(std::string_view text) {
    if (!isValidUtf8(text)) throw InvalidCommand("typed text is not valid UTF-8");
    throwFor(writer_->pushWaiting([&](CommandQueue& queue, TimePoint now) {
        return queue.pushTyping(CommandQueue::kOwnOrigin, std::string(text), now);
    }));
}

void AgentClient::abandon() {
    writer_->change([](CommandQueue& queue) { queue.abandon(CommandLine::releaseAll()); });
}

bool AgentClient::receive(Clock::time_point deadline) {
    for (;;) {
        if (outputEnded_) return false;
        pollfd p{output_.get(), POLLIN, 0};
        const int ready = poll(&p, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        uint8_t buffer[65536];
        const ssize_t n = read(output_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            outputEnded_ = true;
            if (decoder_.pendingBytes() > 0) throw MalformedStream("the agent's output ended inside a packet");
            return false;
        }
        decoder_.feed(std::span(buffer, static_cast<size_t>(n)));
        return true;
    }
}

std::optional<AgentPacket> AgentClient::nextPacket(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        if (auto packet = decoder_.next()) return packet;
    } while (receive(deadline));
    return std::nullopt;
}

std::optional<FramedPacket> AgentClient::nextFramedPacket(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    do {
        if (auto packet = decoder_.nextFramed()) return packet;
    } while (receive(deadline));
    return std::nullopt;
}

std::optional<std::string> AgentClient::nextText(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (auto packet = nextPacket(std::chrono::milliseconds(millisecondsUntil(deadline)))) {
        if (auto* text = std::get_if<TextLine>(&*packet)) return text->text;
    }
    return std::nullopt;
}

std::optional<int> AgentClient::finish(std::chrono::milliseconds timeout) {
    writer_->drain();
    endInput(Clock::now());
    return child_.waitForExit(Clock::now() + timeout);
}

}  // namespace kestrim::client
