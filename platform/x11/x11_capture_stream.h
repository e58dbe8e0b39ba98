#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "core/serial_queue.h"
#include "platform/capture_service.h"

namespace kestrim::linux_common {
class SampleHandoff;
}

namespace kestrim::x11 {

class CaptureSession;

// One stream of one monitor. A grab thread of its own, with its own X
// connection, waits for XDamage to say the monitor changed, then reads it
// with XShm, scales it to the configured size and hands it to the output's
// queue, at most one sample per minimum frame interval. A static screen is
// read once at the start (and after each update) and then costs only a look
// at the monitors now and then, which follows the monitor as it moves or
// changes size.
//
// Pacing: as SampleHandoff's, one sample at a time, so queueDepth is never
// reached. A grab starts ahead of its sample's due moment by the longest
// recent grab.
//
// Threads: as CaptureStream's. Start, stop and the stop notice run on the
// service's capture thread; the grab thread is started and joined only
// there, or in the destructor once nothing else holds the stream.
class X11CaptureStream final : public CaptureStream, public std::enable_shared_from_this<X11CaptureStream> {
public:
    X11CaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                     const StreamConfiguration& configuration, std::weak_ptr<CaptureStreamDelegate> delegate);
    ~X11CaptureStream() override;

    bool addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) override;
    void start(CaptureCompletion completion) override;
    void update(const StreamConfiguration& configuration, CaptureCompletion completion) override;
    void stop(CaptureCompletion completion) override;
    bool samplesOnRequest() const override { return true; }
    void requestSample() override;

private:
    std::optional<CaptureError> launch();
    void halt();
    bool stopping();
    bool takeSampleRequest();
    void run(CaptureSession& session);
    bool takeWork(CaptureSession& session);
    bool applyNewConfiguration(CaptureSession& session);
    double nextDeliveryAt(const CaptureSession& session) const;
    bool grabAndDeliver(CaptureSession& session);
    void waitForWork(int xFd, double timeout);
    void reportStopped(const std::string& message);

    const std::shared_ptr<SerialQueue> captureThread_;
    const uint32_t displayId_;
    const std::weak_ptr<CaptureStreamDelegate> delegate_;
    const std::shared_ptr<linux_common::SampleHandoff> handoff_;
    SystemClock clock_;

    std::mutex lock_;  // a leaf lock guarding the six fields below
    StreamConfiguration configuration_;
    uint64_t configurationVersion_ = 0;
    std::weak_ptr<CaptureStreamOutput> output_;
    std::shared_ptr<DeliveryQueue> queue_;
    bool stopping_ = false;
    bool sampleRequested_ = false;

    // Grab thread only.
    uint64_t appliedVersion_ = 0;
    double retryAt_ = -1e9;  // after a failed grab
    double grabLeadSeconds_ = 0;  // the longest recent grab, slowly forgotten

    std::thread grabThread_;
};

}  // namespace kestrim::x11
