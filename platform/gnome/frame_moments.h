#pragma once

#include <deque>
#include <optional>

namespace kestrim::gnome {

// When mutter's frames show the screen, for the stream's sample stamps
// (CaptureSample::takenAt). All moments are seconds on SystemClock's scale.
//
// mutter composes a frame after a change, copies it into a buffer and stamps
// the buffer's header with the moment of the copy (CLOCK_MONOTONIC): the
// pixels show what the applications had handed over before the compose
// began, at most one refresh of the monitor earlier.
constexpr double kComposeSeconds = 1.0 / 60;
// A change mutter has taken in reaches the agent as a frame within this
// long, on a loaded machine too, as long as mutter runs: the wait for the
// monitor's next refresh, the compose, the copy and PipeWire's handover
// (about 10 ms, rarely above 25 ms, measured under mutter 43 with every core
// busy).
constexpr double kInFlightSeconds = 0.05;

// When the pixels of a frame that arrived at `arrivedAt` were taken: its
// header's stamp less kComposeSeconds; where the stamp is missing or cannot
// be on the same clock (later than the arrival), the arrival less
// kInFlightSeconds and kComposeSeconds. (A stamp far too early only makes
// the frame answer no request; the still screen's check still does.)
double frameTakenAt(std::optional<double> stampedAt, double arrivedAt);

// Whether the newest frame still shows the screen, for the numbered
// KEYFRAMEs of a still screen, where mutter sends nothing. A request is
// answered once mutter has been seen to run after it (a call that its main
// loop answers, the one that takes in the applications' changes and composes
// frames) and kInFlightSeconds have passed since: any change mutter had taken
// in before that call has arrived as a frame by then, so the newest frame,
// once the output has taken it, shows the screen as it was when the call
// went out. That moment stamps the `unchanged` sample.
//
// Threads: one (the stream's grab thread).
class StillScreenCheck {
public:
    // A sample was asked for at `at`.
    void requested(double at);
    // Whether a call to mutter should go out now: a request waits that no
    // call in flight or answered covers.
    bool wantsCall() const;
    // The call went out at `at` (read before it was handed over).
    void callSent(double at);
    // mutter answered the call at `at`, or the call failed (the requests it
    // would have covered are dropped: mutter did not answer, so no frame of
    // theirs will come either).
    void callAnswered(double at);
    void callFailed();
    // The next moment an `unchanged` sample may become due; nothing when none waits.
    std::optional<double> nextDue() const;
    // At `now`: the stamp of the `unchanged` sample to send, when one is due
    // and `newestTaken` (the output has taken the newest frame mutter sent,
    // nothing waits to be handed over); the covered requests count as answered.
    std::optional<double> take(double now, bool newestTaken);

private:
    struct Answered {
        double covers;  // when the call went out: the screen as it was then
        double dueAt;
    };

    std::optional<double> requestedAt_;  // the last request
    double coveredUpTo_ = -1e300;        // by the last call sent
    std::optional<double> sentAt_;       // the call in flight
    std::deque<Answered> answered_;      // oldest first
};

}  // namespace kestrim::gnome
