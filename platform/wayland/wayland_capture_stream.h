#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "core/serial_queue.h"
#include "platform/capture_service.h"

namespace kestrim::linux_common {
class SampleHandoff;
}

namespace kestrim::wayland {

class ScreencopySession;

// One stream of one output. A grab thread of its own, with its own
// connection, asks the compositor for a frame each time the output has
// finished the sample before: the first at once (and after each update),
// the others only once the output changed, so a still screen costs nothing.
// Each frame is scaled to the configured size and handed to the output's
// queue, paced as SampleHandoff paces.
//
// Threads: as CaptureStream's. Start, stop and the stop notice run on the
// service's capture thread; the grab thread is started and joined only
// there, or in the destructor once nothing else holds the stream.
class WaylandCaptureStream final : public CaptureStream, public std::enable_shared_from_this<WaylandCaptureStream> {
public:
    WaylandCaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                         const StreamConfiguration& configuration, std::weak_ptr<CaptureStreamDelegate> delegate);
    ~WaylandCaptureStream() override;

    bool addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) override;
    void start(CaptureCompletion completion) override;
    void update(const StreamConfiguration& configuration, CaptureCompletion completion) override;
    void stop(CaptureCompletion completion) override;

private:
    std::optional<CaptureError> launch();
    void halt();
    bool stopping();
    void run(ScreencopySession& session);
    // The configuration, and whether it changed since the last call.
    std::pair<StreamConfiguration, bool> currentConfiguration();
    void deliver(const ScreencopySession& session, const StreamConfiguration& configuration);
    void waitForWork(int waylandFd, double timeout);
    void reportStopped(const std::string& message);

    const std::shared_ptr<SerialQueue> captureThread_;
    const uint32_t displayId_;
    const std::weak_ptr<CaptureStreamDelegate> delegate_;
    const std::shared_ptr<linux_common::SampleHandoff> handoff_;

    std::mutex lock_;  // a leaf lock guarding the five fields below
    StreamConfiguration configuration_;
    uint64_t configurationVersion_ = 0;
    std::weak_ptr<CaptureStreamOutput> output_;
    std::shared_ptr<DeliveryQueue> queue_;
    bool stopping_ = false;

    uint64_t appliedVersion_ = 0;  // grab thread only
    std::thread grabThread_;
};

}  // namespace kestrim::wayland
