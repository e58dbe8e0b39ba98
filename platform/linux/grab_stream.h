#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/serial_queue.h"
#include "platform/capture_service.h"
#include "platform/linux/sample_handoff.h"

namespace kestrim::linux_common {

// What the Linux capture streams share around their own grab loops: the
// output and configuration handed over from any thread, start and stop on
// the service's capture thread, the grab thread's life, delivery through a
// SampleHandoff, and the stop notice to the delegate.
//
// A backend implements launch(), which opens its session on the capture
// thread and starts the grab loop with startGrabbing(). Its destructor must
// call halt() first, so that the loop has ended before the backend's own
// members go. The loop takes sample requests (a KEYFRAME) with
// takeSampleRequest(): it then grabs at once, whatever the pacing, stamps the
// sample with the moment before it asked for the pixels, and delivers it at once.
//
// Threads: as CaptureStream's. launch, halt and the stop notice run on the
// service's capture thread (halt also in the destructor, once nothing else
// holds the stream); everything protected without a note is for the grab
// thread.
class GrabStream : public CaptureStream, public std::enable_shared_from_this<GrabStream> {
public:
    ~GrabStream() override;

    bool addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) override;
    void start(CaptureCompletion completion) override;
    void update(const StreamConfiguration& configuration, CaptureCompletion completion) override;
    void stop(CaptureCompletion completion) override;
    bool samplesOnRequest() const override { return true; }
    void requestSample() override;

protected:
    GrabStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
               const StreamConfiguration& configuration, std::weak_ptr<CaptureStreamDelegate> delegate);

    // Capture thread: opens what the grab loop needs for `configuration`,
    // the one in force from now on, and calls startGrabbing.
    virtual std::optional<CaptureError> launch(const StreamConfiguration& configuration) = 0;
    // Capture thread, from launch.
    void startGrabbing(std::function<void()> loop);
    // Capture thread, or the backend's destructor: ends the grab loop and waits for it.
    void halt();

    uint32_t displayId() const { return displayId_; }
    SampleHandoff& handoff() { return *handoff_; }
    bool stopping();
    // Ends the stream from the grab thread, telling the delegate why.
    void stopForGood(const std::string& message);
    // Tells the delegate why the stream ended; the grab loop returns after it.
    void reportStopped(const std::string& message);
    // The configuration, and whether it changed since the last call.
    std::pair<StreamConfiguration, bool> currentConfiguration();
    // Whether a sample was asked for since the last call; if so, the sample
    // on its way to the output, taken before, goes first and now.
    bool takeSampleRequest();
    // Hands `sample` to the output at `due`; `frame` keeps what it points into.
    void deliver(std::shared_ptr<const void> frame, CaptureSample sample, double due);
    // Sleeps until the handoff's wake signal, `fd` (none when negative) is
    // readable, or `timeout` seconds have passed (never when negative).
    void waitForWork(int fd, double timeout);

private:
    const std::shared_ptr<SerialQueue> captureThread_;
    const uint32_t displayId_;
    const std::weak_ptr<CaptureStreamDelegate> delegate_;
    const std::shared_ptr<SampleHandoff> handoff_;
    std::atomic<bool> sampleRequested_{false};

    std::mutex lock_;  // a leaf lock guarding the six fields below
    StreamConfiguration configuration_;
    uint64_t configurationVersion_ = 0;
    uint64_t appliedVersion_ = 0;  // the version the grab loop last took
    std::weak_ptr<CaptureStreamOutput> output_;
    std::shared_ptr<DeliveryQueue> queue_;
    bool stopping_ = false;

    std::thread grabThread_;  // capture thread only
};

}  // namespace kestrim::linux_common
