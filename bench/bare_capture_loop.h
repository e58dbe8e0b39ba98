#pragma once

namespace kestrim::bench {

// The reference the agent is measured against: the least work that streams
// the screen, with no protocol around it. Grabs the root window through XShm
// at `fps`, scales it by `scale` with libyuv, encodes it with TurboJPEG at
// quality 80 and writes each JPEG to standard output in the agent's video
// packet format. Runs until standard output closes.
int runBareCaptureLoop(double scale, int fps);

}  // namespace kestrim::bench
