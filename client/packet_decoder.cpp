#include "client/packet_decoder.h"

namespace kestrim::client {
namespace {

uint16_t u16(std::span<const uint8_t> p, size_t at) { return static_cast<uint16_t>(p[at] << 8 | p[at + 1]); }

}  // namespace

AgentPacket decodePayload(std::span<const uint8_t> p) {
    if (p.empty()) throw MalformedStream("empty payload");
    if (p[0] == 0x54) return TextLine{std::string(p.begin() + 1, p.end())};
    if (p[0] != 0x41) throw MalformedStream("unknown payload kind " + std::to_string(p[0]));
    if (p.size() < 20 || p[1] != 0x50 || p[3] != 0x00) throw MalformedStream("bad binary payload header");
    if (p[2] == 0x01) {
        VideoFrame frame{u16(p, 4), u16(p, 6), u16(p, 8), u16(p, 10), {p.begin() + 20, p.end()}, u16(p, 12)};
        if (frame.jpeg.empty()) throw MalformedStream("video frame without JPEG data");
        return frame;
    }
    if (p[2] == 0x03) {
        if (p.size() != 20) throw MalformedStream("cursor report of the wrong size");
        return CursorReport{u16(p, 4), u16(p, 6), u16(p, 8), u16(p, 10)};
    }
    throw MalformedStream("unknown binary packet kind " + std::to_string(p[2]));
}

void PacketDecoder::feed(std::span<const uint8_t> bytes) {
    if (consumed_ > 0 && consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<std::pair<std::span<const uint8_t>, AgentPacket>> PacketDecoder::take() {
    if (consumed_ > (1u << 20) && consumed_ * 2 > buffer_.size()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        consumed_ = 0;
    }
    const std::span<const uint8_t> rest = std::span(buffer_).subspan(consumed_);
    if (rest.size() >= 1 && rest[0] != 0xAA) throw MalformedStream("bad first marker byte");
    if (rest.size() >= 2 && rest[1] != 0x55) throw MalformedStream("bad second marker byte");
    if (rest.size() < 6) return std::nullopt;
    const uint32_t length = uint32_t{rest[2]} << 24 | uint32_t{rest[3]} << 16 | uint32_t{rest[4]} << 8 | rest[5];
    if (length > kMaxPayloadBytes) throw MalformedStream("impossible payload length " + std::to_string(length));
    if (rest.size() < 6 + size_t{length}) return std::nullopt;
    AgentPacket packet = decodePayload(rest.subspan(6, length));
    consumed_ += 6 + size_t{length};
    return std::pair{rest.first(6 + size_t{length}), std::move(packet)};
}

std::optional<AgentPacket> PacketDecoder::next() {
    auto taken = take();
    if (!taken) return std::nullopt;
    return std::move(taken->second);
}

std::optional<FramedPacket> PacketDecoder::nextFramed() {
    auto taken = take();
    if (!taken) return std::nullopt;
    return FramedPacket{std::move(taken->second), {taken->first.begin(), taken->first.end()}};
}

}  // namespace kestrim::client
