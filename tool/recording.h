#pragma once

#include <string>

#include "client/packet_decoder.h"

namespace kestrim::tool {

// Where `kestrim record` puts what the agent streams. Times are seconds from
// the recording's first frame.
class Recording {
public:
    virtual ~Recording() = default;

    virtual void frame(const client::VideoFrame& frame, double seconds) = 0;
    virtual void cursor(const client::CursorReport& report, double seconds) = 0;
    // Completes the recording, which ends at `seconds`; returns the line that
    // tells what was written. Throws ToolError when it cannot be completed.
    virtual std::string finish(double seconds) = 0;
    virtual int frames() const = 0;
};

}  // namespace kestrim::tool
