#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client/command_line.h"

namespace kestrim::tool::view {

// What a page may send, each a text message:
//   "JOIN"                         the page has checked the server's proof:
//                                  its first message, and only then
//   "ACK"                          a frame has been drawn (flow control)
//   "PONG"                         the answer to the server's "PING"
//   "KEYFRAME"                     asks for a fresh frame
//   "RELEASE_ALL"                  lets go of what this page holds (not
//                                  what other pages hold)
//   "T|base64"                     text to type, of any length the agent's T takes
//   M, A, C, S, K, CLIP_SET, CLIP_GET lines of the agent's own protocol,
//   rebuilt through the client library's builders.
struct PageMessage {
    enum class Kind { Join, FrameDrawn, Pong, Keyframe, Release, Typing, Input };
    Kind kind;
    std::optional<client::CommandLine> command;  // Keyframe and Input
    std::string text;                            // Typing: UTF-8
};

// The page broke the protocol: its socket is closed and nothing reaches the agent.
class BadPageMessage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The largest message a page may send: a clipboard text of the agent's
// largest size, Base64-encoded, with its keyword.
inline constexpr size_t kMaxPageMessageBytes = 1'398'200;
// The most text one T message may carry, as the agent's T.
inline constexpr size_t kMaxTypedBytes = 65536;

PageMessage parsePageMessage(std::string_view text);

}  // namespace kestrim::tool::view
