#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kestrim {

inline constexpr uint8_t kPacketMarker0 = 0xAA;
inline constexpr uint8_t kPacketMarker1 = 0x55;
inline constexpr size_t kPacketHeaderBytes = 6;
inline constexpr uint8_t kTextPacketKind = 0x54;

// One packet assembled in place: the six framing bytes are reserved at the
// front, so a payload built here is written without another copy.
class Packet {
public:
    explicit Packet(size_t payloadCapacity = 0);

    // Empties the payload for a new packet, keeping the buffer.
    void startPayload(size_t payloadCapacity);

    void append(std::span<const uint8_t> bytes);
    void append(std::string_view bytes);
    void appendByte(uint8_t byte);

    size_t payloadSize() const { return bytes_.size() - kPacketHeaderBytes; }
    std::span<const uint8_t> payload() const {
        return std::span(bytes_).subspan(kPacketHeaderBytes);
    }
    // Fills in the markers and the big-endian length; returns the whole packet.
    std::span<const uint8_t> framed();

private:
    std::vector<uint8_t> bytes_;
};

Packet textPacket(std::string_view utf8);

}  // namespace kestrim
