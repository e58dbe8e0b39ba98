#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kestrim::client {

struct TextLine {
    std::string text;
};

struct VideoFrame {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t cursorX = 0;
    uint16_t cursorY = 0;
    std::vector<uint8_t> jpeg;
    // The number of the KEYFRAME|N this frame answers, the first frame
    // taken after the agent read it; 0 for every other frame.
    uint16_t answerNumber = 0;
};

struct CursorReport {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t x = 0;
    uint16_t y = 0;
};

using AgentPacket = std::variant<TextLine, VideoFrame, CursorReport>;

struct FramedPacket {
    AgentPacket packet;
    std::vector<uint8_t> bytes;  // the whole packet on the wire
};

// The agent's output stream is not what the protocol allows: the reader
// cannot find the next packet and must stop.
class MalformedStream : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Splits the agent's standard output into packets, strictly. Feed it bytes as
// they arrive, in pieces of any size; take whole packets out.
class PacketDecoder {
public:
    // Payloads above this are refused as impossible (a frame of the largest
    // display the header can describe stays far below it).
    static constexpr uint32_t kMaxPayloadBytes = 256u << 20;

    void feed(std::span<const uint8_t> bytes);
    // The next whole packet, or nothing until more bytes arrive. Throws
    // MalformedStream on a bad marker, an impossible length, an unknown kind
    // or a payload that does not fit its kind.
    std::optional<AgentPacket> next();
    // The same, together with the packet's bytes as they arrived (markers,
    // length and payload), for a parent that passes packets on unchanged.
    std::optional<FramedPacket> nextFramed();
    // Bytes of a packet begun but not finished (a truncated stream at its end).
    size_t pendingBytes() const { return buffer_.size() - consumed_; }

private:
    // The next whole packet's bytes, checked, and how it decodes; consumed.
    std::optional<std::pair<std::span<const uint8_t>, AgentPacket>> take();

    std::vector<uint8_t> buffer_;
    size_t consumed_ = 0;
};

AgentPacket decodePayload(std::span<const uint8_t> payload);

}  // namespace kestrim::client
