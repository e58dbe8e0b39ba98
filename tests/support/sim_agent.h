#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "client/packet_decoder.h"
#include "agent/agent.h"
#include "core/byte_source.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_pasteboard.h"
#include "platform/sim/sim_capture_service.h"
#include "platform/sim/sim_jpeg_encoder.h"
#include "tests/support/fake_clock.h"

namespace kestrim::test {

// Thrown where the real agent would end the process.
struct ProcessEnded {};

// The whole agent in this process on the simulated desktop: input from a
// string, output collected, the process's end turned into an exception.
class SimAgent {
public:
    // `setUp` prepares the desktop before the agent starts up.
    explicit SimAgent(const std::function<void(SimDesktop&)>& setUp = {})
        : SimAgent(makeDesktop(setUp)) {}

    SimDesktop& desktop() { return *desktop_; }
    SimPasteboard& pasteboard() { return *pasteboard_; }
    SimCaptureService& capture() { return static_cast<SimCaptureService&>(*platform_.captureService); }
    SimJpegEncoder& encoder() { return static_cast<SimJpegEncoder&>(*platform_.jpegEncoder); }
    Agent& agent() { return agent_; }
    FakeClock& clock() { return clock_; }

    // Runs lines one by one, as the command loop would.
    void execute(std::string_view line) { agent_.execute(line); }
    // Feeds raw standard input and serves it to its end.
    void serve(std::string input) {
        input_ = std::move(input);
        inputAt_ = 0;
        agent_.serve();
    }

    std::vector<client::AgentPacket> packets() {
        client::PacketDecoder decoder;
        decoder.feed(output_);
        std::vector<client::AgentPacket> out;
        while (auto p = decoder.next()) out.push_back(std::move(*p));
        return out;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (auto& p : packets())
            if (auto* t = std::get_if<client::TextLine>(&p)) out.push_back(t->text);
        return out;
    }
    void clearOutput() { output_.clear(); }
    // Standard output as written, framing included.
    const std::vector<uint8_t>& rawOutput() const { return output_; }

private:
    explicit SimAgent(std::unique_ptr<SimDesktop> desktop)
        : desktop_(desktop.get()),
          platform_(makePlatform(std::move(desktop))),
          pasteboard_(static_cast<SimPasteboard*>(platform_.pasteboard.get())),
          agent_(platform_, clock_,
                 AgentIo{std::make_unique<ByteSource>([this](uint8_t* data, size_t size) -> ssize_t {
                             if (inputAt_ >= input_.size()) return 0;
                             const size_t n = std::min(size, input_.size() - inputAt_);
                             std::memcpy(data, input_.data() + inputAt_, n);
                             inputAt_ += n;
                             return static_cast<ssize_t>(n);
                         }),
                         [this](const uint8_t* data, size_t size) -> ssize_t {
                             output_.insert(output_.end(), data, data + size);
                             return static_cast<ssize_t>(size);
                         },
                         [] { throw ProcessEnded{}; }}) {}

    static std::unique_ptr<SimDesktop> makeDesktop(const std::function<void(SimDesktop&)>& setUp) {
        auto desktop = std::make_unique<SimDesktop>();
        if (setUp) setUp(*desktop);
        return desktop;
    }
    static Platform makePlatform(std::unique_ptr<SimDesktop> desktop) {
        Platform platform;
        platform.desktop = std::move(desktop);
        platform.pasteboard = std::make_unique<SimPasteboard>();
        platform.captureService = std::make_unique<SimCaptureService>();
        platform.jpegEncoder = std::make_unique<SimJpegEncoder>();
        return platform;
    }

    SimDesktop* desktop_;
    Platform platform_;
    SimPasteboard* pasteboard_;
    FakeClock clock_;
    std::string input_;
    size_t inputAt_ = 0;
    std::vector<uint8_t> output_;
    Agent agent_;
};

}  // namespace kestrim::test
