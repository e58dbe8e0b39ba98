#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "platform/capture_service.h"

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
// When a picture was taken: the system stamps each sample with the moment
// the window server showed it, but composed it up to one display refresh
// before, so a picture counts as taken one refresh before its stamp (early
// is safe for the numbered KEYFRAMEs it answers, late is not).
//
// The declined frame: the system sends a picture only when the screen
// changed, and idle samples while it stays still. So that the last change is
// never left unsent, a picture the output declined is kept, with its stamp,
// and offered again at each idle sample, until the output takes it or a
// newer one replaces it.
//
// A still screen: once the output has the last picture, an idle sample goes
// on as an `unchanged` one (stamped as a picture would be), so that the
// KEYFRAMEs asked while nothing moves are answered with the last frame. Only
// a picture keeps vouching for the screen: after one that cannot be read, a
// blank or paused stream or a status the agent does not know, idle samples
// say nothing until the next picture.
//
// A stalled stream: the system may stop delivering (after sleep or a screen
// lock) without saying so. Once started, a stream that has delivered no
// sample at all, idle ones included, for kStalledAfterSeconds counts as lost.
//
// Threads: sampleArrived on the stream's delivery queue only, one sample at a
// time (the kept frame and what the screen shows are that queue's alone);
// the others on any thread.
class ScreenSampleFlow {
public:
    // A picture: the system's pixel buffer, retained while the pointer lives;
    // null for a sample whose picture cannot be read.
    using Frame = std::shared_ptr<const void>;
    // Hands a sample to the output: `picture` (null for none) is the image
    // the caller adds to `sample`, which carries the rest. False when the
    // output declined it.
    using Offer = std::function<bool(const Frame& picture, CaptureSample sample)>;

    static constexpr double kStalledAfterSeconds = 3;
    // The refresh rate assumed for a display whose mode does not give one.
    static constexpr double kDefaultRefreshRate = 60;

    explicit ScreenSampleFlow(Offer offer);

    // `shownAt`: the system's stamp of the sample, in seconds on
    // SystemClock's scale; absent when it has none. `now`: the agent's clock.
    void sampleArrived(ScreenFrameStatus status, const Frame& frame, std::optional<double> shownAt, double now);
    // The refresh rate of the captured display, in hertz, as its mode gives
    // it: 0 or less where the mode does not say.
    void setRefreshRate(double hertz);
    // The system confirmed the start.
    void streamStarted(double now);
    bool stalled(double now) const;

private:
    struct Declined {
        Frame picture;
        std::optional<double> takenAt;
    };
    // The moment a sample stamped `shownAt` was taken, if it has a stamp.
    std::optional<double> takenAtOf(std::optional<double> shownAt) const;
    void pictureArrived(const Frame& picture, std::optional<double> takenAt);
    void screenUnchanged(std::optional<double> takenAt);

    const Offer offer_;
    // The delivery queue's only: the picture the output declined, and
    // whether the screen still shows the last picture offered.
    std::optional<Declined> declined_;
    bool showsLastPicture_ = false;
    std::atomic<double> refreshInterval_{1 / kDefaultRefreshRate};
    std::atomic<bool> started_{false};
    std::atomic<double> lastSampleAt_{0};
};

}  // namespace kestrim::macos
