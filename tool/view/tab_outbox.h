#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "tool/view/agent_frame.h"
#include "tool/view/frame_flow.h"
#include "tool/view/frame_patcher.h"

namespace kestrim::tool::view {

// What waits to go to one tab, and which message goes next. Nothing piles
// up: besides a few control messages (in order), only the newest frame (let
// through by the frame flow, and patched when it goes), the newest
// clipboard reply and the newest cursor report wait.
//
// Threads: the tab's session only.
class TabOutbox {
public:
    struct Message {
        SharedBytes bytes;
        bool text = false;  // a control message, sent as WebSocket text
    };

    void control(std::string text);
    void frame(SharedFrame frame) { flow_.offer(std::move(frame)); }
    void clipboard(SharedBytes packet) { clipboard_ = std::move(packet); }
    void cursor(SharedBytes packet) { cursor_ = std::move(packet); }
    // The page drew a frame; throws std::logic_error for one never sent.
    void drawn() { flow_.drawn(); }

    // The next message to write, once the write before has finished:
    // control messages first, then a frame, a clipboard reply, a cursor.
    std::optional<Message> next();
    // The next control message only: for a tab that is closing.
    std::optional<Message> nextControl();
    // The bytes of everything waiting.
    size_t waitingBytes() const;

private:
    std::deque<SharedBytes> control_;
    FrameFlow flow_;
    FramePatcher patcher_;
    SharedBytes clipboard_;
    SharedBytes cursor_;
};

}  // namespace kestrim::tool::view
