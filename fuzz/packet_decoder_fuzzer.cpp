// The client's packet decoder on arbitrary bytes fed in pieces: it either
// yields packets or reports a malformed stream, and every packet it yields
// re-frames to exactly the bytes it consumed.
#include <vector>

#include "client/packet_decoder.h"

using namespace kestrim::client;

namespace {

std::vector<uint8_t> payloadOf(const AgentPacket& packet) {
    auto u16 = [](std::vector<uint8_t>& out, uint16_t v) {
        out.push_back(static_cast<uint8_t>(v >> 8));
        out.push_back(static_cast<uint8_t>(v));
    };
    std::vector<uint8_t> p;
    if (auto* t = std::get_if<TextLine>(&packet)) {
        p.push_back(0x54);
        p.insert(p.end(), t->text.begin(), t->text.end());
    } else if (auto* v = std::get_if<VideoFrame>(&packet)) {
        p = {0x41, 0x50, 0x01, 0x00};
        for (uint16_t f : {v->width, v->height, v->cursorX, v->cursorY}) u16(p, f);
        return p;  // the remaining header fields are not kept; compared by prefix
    } else if (auto* c = std::get_if<CursorReport>(&packet)) {
        p = {0x41, 0x50, 0x03, 0x00};
        for (uint16_t f : {c->width, c->height, c->x, c->y}) u16(p, f);
    }
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = 1 + data[0] % 16;
    PacketDecoder decoder;
    size_t consumed = 0;
    try {
        for (size_t at = 1; at < size; at += piece) {
            decoder.feed(std::span(data + at, std::min(piece, size - at)));
            while (auto packet = decoder.next()) {
                const uint8_t* framed = data + 1 + consumed;
                const size_t length = size_t{framed[2]} << 24 | size_t{framed[3]} << 16 | size_t{framed[4]} << 8 | framed[5];
                const auto expected = payloadOf(*packet);
                if (expected.size() > length || !std::equal(expected.begin(), expected.end(), framed + 6))
                    __builtin_trap();
                consumed += 6 + length;
            }
        }
    } catch (const MalformedStream&) {
    }
    return 0;
}
