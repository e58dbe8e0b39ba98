#pragma once

#include <cstdint>
#include <memory>

#include "core/clock.h"
#include "platform/linux/grab_stream.h"
#include "platform/x11/damage_settle.h"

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
// recent grab. A change on an idle monitor is grabbed once it has settled
// (DamageSettle), a few milliseconds later. A sample asked for is grabbed
// and delivered at once, neither paced nor settled.
//
// Threads: as GrabStream's.
class X11CaptureStream final : public linux_common::GrabStream {
public:
    X11CaptureStream(std::shared_ptr<SerialQueue> captureThread, uint32_t displayId,
                     const StreamConfiguration& configuration, std::weak_ptr<CaptureStreamDelegate> delegate);
    ~X11CaptureStream() override;

private:
    std::optional<CaptureError> launch(const StreamConfiguration& configuration) override;
    void run(CaptureSession& session);
    bool takeWork(CaptureSession& session, bool idle);
    double nextDeliveryAt(const CaptureSession& session);
    bool grabAndDeliver(CaptureSession& session);

    SystemClock clock_;

    // Grab thread only.
    bool sampleWanted_ = false;  // asked for, not yet grabbed
    double retryAt_ = -1e9;  // after a failed grab
    double grabLeadSeconds_ = 0;  // the longest recent grab, slowly forgotten
    DamageSettle settle_;
};

}  // namespace kestrim::x11
