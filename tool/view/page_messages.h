#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>

#include "client/command_line.h"

namespace kestrim::tool::view {

// What a page may send, each a text message:
//   "ACK"                          a frame has been drawn (flow control)
//   "KEYFRAME"                     asks for a fresh frame
//   M, A, C, S, K, T, CLIP_SET, CLIP_GET, RELEASE_ALL lines of the agent's
//   own protocol, rebuilt through the client library's builders.
struct PageMessage {
    enum class Kind { FrameDrawn, Keyframe, Input };
    Kind kind;
    std::optional<client::CommandLine> command;  // Keyframe and Input
};

// The page broke the protocol: its socket is closed and nothing reaches the agent.
class BadPageMessage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest message a page may send: a clipboard text of the agent's
// largest size, Base64-encoded, with its keyword.
inline constexpr size_t kMaxPageMessageBytes = 1'398'200;

PageMessage parsePageMessage(std::string_view text);

}  // namespace kestrim::tool::view
