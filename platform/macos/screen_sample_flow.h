#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace kestrim::macos {

// What the system says of one sample of a screen stream.
enum class ScreenFrameStatus {
    Complete,   // a new picture of the screen
    Idle,       // the screen did not change: no picture
    Blank,      // black pixels
    Suspended,  // the stream is paused
    Started,    // the first picture after the stream started
    Stopped,    // the stream ended
    Unknown,    // no status, or one newer than the agent
};

// The decisions a Mac screen stream takes about its samples, apart from the
// calls into the system that make and read them.
//
// Which samples go on: a complete frame and the first one after a start
// (which carries the screen, and without which a still screen shows nothing
// after STREAM) are offered to the output; the others are not.
//
// The declined frame: the system sends a picture only when the screen
// changed, and idle samples while it stays still. So that the last change is
// never left unsent, a picture the output declined is kept and offered again
// at each idle sample, until the output takes it or a newer one replaces it.
//
// A stalled stream: the system may stop delivering (after sleep or a screen
// lock) without saying so. Once started, a stream that has delivered no
// sample at all, idle ones included, for kStalledAfterSeconds counts as lost.
//
// Threads: sampleArrived on the stream's delivery queue only, one sample at a
// time (the kept frame is that queue's alone); streamStarted and stalled on
// any thread.
class ScreenSampleFlow {
public:
    // A picture: the system's pixel buffer, retained while the pointer lives;
    // null for a sample whose picture cannot be read.
    using Frame = std::shared_ptr<const void>;
    // Hands a picture to the output: false when the output declined it.
    using Offer = std::function<bool(const Frame&)>;

    static constexpr double kStalledAfterSeconds = 3;

    explicit ScreenSampleFlow(Offer offer);

    void sampleArrived(ScreenFrameStatus status, const Frame& frame, double now);
    // The system confirmed the start.
    void streamStarted(double now);
    bool stalled(double now) const;

private:
    const Offer offer_;
    Frame declined_;  // the delivery queue's only
    std::atomic<bool> started_{false};
    std::atomic<double> lastSampleAt_{0};
};

}  // namespace kestrim::macos
