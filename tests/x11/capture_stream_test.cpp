#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <vector>

#include "core/serial_queue.h"
#include "platform/x11/x11_capture_service.h"
#include "tests/x11/x11_fixtures.h"

namespace kestrim::test {
namespace {

using namespace std::chrono_literals;

// Records the centre colour of every sample, and drops the first one showing
// a colour it was told to drop, as a throttling receiver would.
class RecordingOutput final : public CaptureStreamOutput {
public:
    bool didOutputSample(CaptureStream&, const CaptureSample& sample) override {
        if (!sample.image) return false;
        const ImageView& image = *sample.image;
        const uint8_t* p = image.pixels + image.stride * static_cast<size_t>(image.height / 2) +
                           static_cast<size_t>(image.width / 2) * 4;
        const Rgb colour{p[2], p[1], p[0]};
        std::lock_guard guard(lock_);
        seen_.push_back(colour);
        changed_.notify_all();
        if (dropping_ && near(colour, *dropping_)) {
            dropping_.reset();
            return false;
        }
        return true;
    }
    void dropFirstShowing(Rgb colour) {
        std::lock_guard guard(lock_);
        dropping_ = colour;
    }
    // How many samples showed `colour`, once `count` did or time ran out.
    size_t waitForSamplesShowing(Rgb colour, size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock_);
        size_t n = 0;
        changed_.wait_for(guard, timeout, [&] {
            n = 0;
            for (const Rgb& c : seen_) n += near(c, colour);
            return n >= count;
        });
        return n;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Rgb> seen_;
    std::optional<Rgb> dropping_;
};

// The service finds its server where the agent would: in DISPLAY.
bool useServer(const Xvfb& server) {
    setenv("DISPLAY", server.display().c_str(), 1);
    return true;
}

class X11CaptureStreamTest : public ::testing::Test {
protected:
    // A running stream of the first monitor at its own size.
    std::shared_ptr<CaptureStream> startStream(const std::shared_ptr<CaptureStreamOutput>& output) {
        std::promise<std::optional<ShareableContent>> content;
        service.requestShareableContent(
            [&](std::optional<ShareableContent> c, std::optional<CaptureError>) { content.set_value(c); });
        const auto displays = content.get_future().get();
        if (!displays || displays->displays.empty()) return nullptr;
        const CaptureDisplay display = displays->displays.front();
        StreamConfiguration configuration;
        configuration.width = display.width;
        configuration.height = display.height;
        configuration.minimumFrameInterval = 1.0 / 30;
        auto stream = service.createStream(ContentFilter{display}, configuration, {});
        if (!stream || !stream->addOutput(output, queue)) return nullptr;
        std::promise<bool> started;
        stream->start([&](std::optional<CaptureError> error) { started.set_value(!error); });
        return started.get_future().get() ? stream : nullptr;
    }

    // Stops the stream as its owner would, so that its grab thread has closed
    // its connection before the server goes away.
    static void stop(const std::shared_ptr<CaptureStream>& stream) {
        std::promise<void> stopped;
        stream->stop([&](std::optional<CaptureError>) { stopped.set_value(); });
        stopped.get_future().wait();
    }

    Xvfb server{640, 480};
    bool serverInUse = useServer(server);
    Painter painter{server};
    x11::X11CaptureService service;
    std::shared_ptr<DeliveryQueue> queue = std::make_shared<SerialQueue>();
};

// The screen changes once and stays still; the receiver drops the sample
// that shows the change. The stream must deliver it again, or the change is
// never seen.
TEST_F(X11CaptureStreamTest, DeliversAgainWhenTheSampleOfTheLastChangeWasDropped) {
    const Rgb first{30, 90, 200}, last{220, 200, 40};
    painter.fill(first);
    auto output = std::make_shared<RecordingOutput>();
    auto stream = startStream(output);
    ASSERT_TRUE(stream);
    ASSERT_EQ(output->waitForSamplesShowing(first, 1, 5s), 1u);

    output->dropFirstShowing(last);
    painter.fill(last);
    EXPECT_EQ(output->waitForSamplesShowing(last, 2, 5s), 2u);
    stop(stream);
}

TEST_F(X11CaptureStreamTest, DeliversTheStillScreenOnRequest) {
    const Rgb colour{90, 160, 60};
    painter.fill(colour);
    auto output = std::make_shared<RecordingOutput>();
    auto stream = startStream(output);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->samplesOnRequest());
    ASSERT_EQ(output->waitForSamplesShowing(colour, 1, 5s), 1u);
    for (size_t request = 2; request <= 4; ++request) {
        stream->requestSample();
        EXPECT_EQ(output->waitForSamplesShowing(colour, request, 5s), request);
    }
    stop(stream);
}

}  // namespace
}  // namespace kestrim::test
