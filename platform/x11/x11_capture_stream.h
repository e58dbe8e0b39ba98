#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "core/serial_queue.h"
#include "platform/capture_service.h"
#include "platform/x11/wake_signal.h"

namespace kestrim::x11 {

// One stream of one monitor. A grab thread of its own, with its own X
// connection, waits for XDamage to say the monitor changed, then reads it
// with XShm, scales it to the configured size and hands the result to the
// output's queue: at most one sample per minimum frame interval, measured
// between deliveries, and at most queueDepth samples waiting. A static
// screen is read once at the start (and after each update) and then costs
// nothing.
//
// Threads: as CaptureStream's. Start, stop and the stop notice run on the
// service's capture thread; the grab thread is started and joined only
// there (or in the destructor, once nothing else holds the stream).
class X11CaptureStream final : public CaptureStream, public std::enable_shared_from_this<X11CaptureStream> {
public:
    X11CaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                     const StreamConfiguration& configuration, std::weak_ptr<CaptureStreamDelegate> delegate);
    ~X11CaptureStream() override;

    bool addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<SerialQueue> queue) override;
    void start(CaptureCompletion completion) override;
    void update(const StreamConfiguration& configuration, CaptureCompletion completion) override;
    void stop(CaptureCompletion completion) override;

private:
    class Session;
    struct FrameSlot;

    std::optional<CaptureError> launch();
    void halt();
    void run(Session& session);
    bool applyNewConfiguration(Session& session);
    bool grabAndDeliver(Session& session);
    void recoverFromFailedGrab(Session& session);
    bool waitUntil(double time);
    void waitForWork(int xFd, double timeout);
    void reportStopped(const std::string& message);
    bool stopping();

    const std::shared_ptr<SerialQueue> captureThread_;
    const uint32_t displayId_;
    const std::weak_ptr<CaptureStreamDelegate> delegate_;
    const std::shared_ptr<WakeSignal> wake_;
    SystemClock clock_;

    std::mutex lock_;  // a leaf lock guarding the five fields below
    StreamConfiguration configuration_;
    uint64_t configurationVersion_ = 0;
    std::weak_ptr<CaptureStreamOutput> output_;
    std::shared_ptr<SerialQueue> queue_;
    bool stopping_ = false;

    // Grab-thread pacing.
    double lastDeliveryAt_ = -1e9;
    double grabSeconds_ = 0;  // a running estimate of one grab and scale

    std::thread grabThread_;
};

}  // namespace kestrim::x11
