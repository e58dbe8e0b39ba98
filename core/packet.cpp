#include "core/packet.h"

namespace kestrim {

Packet::Packet(size_t payloadCapacity) {
    bytes_.reserve(kPacketHeaderBytes + payloadCapacity);
    bytes_.resize(kPacketHeaderBytes);
}

void Packet::startPayload(size_t payloadCapacity) {
    bytes_.resize(kPacketHeaderBytes);
    bytes_.reserve(kPacketHeaderBytes + payloadCapacity);
}

void Packet::append(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void Packet::append(std::string_view bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void Packet::appendByte(uint8_t byte) { bytes_.push_back(byte); }

std::span<const uint8_t> Packet::framed() {
    const auto n = static_cast<uint32_t>(payloadSize());
    bytes_[0] = kPacketMarker0;
    bytes_[1] = kPacketMarker1;
    bytes_[2] = static_cast<uint8_t>(n >> 24);
    bytes_[3] = static_cast<uint8_t>(n >> 16);
    bytes_[4] = static_cast<uint8_t>(n >> 8);
    bytes_[5] = static_cast<uint8_t>(n);
    return bytes_;
}

Packet textPacket(std::string_view utf8) {
    Packet packet(1 + utf8.size());
    packet.appendByte(kTextPacketKind);
    packet.append(utf8);
    return packet;
}

}  // namespace kestrim
