#include "platform/sim/sim_capture_service.h"

#include <cmath>
#include <utility>

namespace kestrim {
namespace {

std::string describe(const StreamConfiguration& c) {
    return std::to_string(c.width) + "x" + std::to_string(c.height) +
           " fps=" + std::to_string(std::lround(1.0 / c.minimumFrameInterval));
}

std::optional<CaptureError> errorOf(const std::optional<std::string>& message) {
    if (!message) return std::nullopt;
    return CaptureError{*message};
}

}  // namespace

SimCaptureService::SimCaptureService() = default;
SimCaptureService::~SimCaptureService() = default;

void SimCaptureService::setDisplays(std::vector<CaptureDisplay> displays) {
    std::lock_guard guard(lock_);
    displays_ = std::move(displays);
}

void SimCaptureService::refuseOutputs(bool refuse) {
    std::lock_guard guard(lock_);
    refuseOutputs_ = refuse;
}

void SimCaptureService::completeAutomatically(bool automatic) {
    std::lock_guard guard(lock_);
    automatic_ = automatic;
}

void SimCaptureService::sampleOnRequest(bool sample) {
    std::lock_guard guard(lock_);
    sampleOnRequest_ = sample;
}

void SimCaptureService::answerSampleRequests(Clock* clock) {
    std::lock_guard guard(lock_);
    answerClock_ = clock;
}

std::vector<std::string> SimCaptureService::requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void SimCaptureService::clearRequests() {
    std::lock_guard guard(lock_);
    requests_.clear();
}

size_t SimCaptureService::pendingCompletions() const {
    std::lock_guard guard(lock_);
    return held_.size();
}

bool SimCaptureService::completeNext(std::optional<std::string> error) {
    Held completion;
    {
        std::lock_guard guard(lock_);
        if (held_.empty()) return false;
        completion = std::move(held_.front());
        held_.pop_front();
    }
    captureThread_.sync([&] { completion(errorOf(error)); });
    return true;
}

std::shared_ptr<SimCaptureStream> SimCaptureService::stream(size_t index) const {
    std::lock_guard guard(lock_);
    return index < streams_.size() ? streams_[index] : nullptr;
}

size_t SimCaptureService::streamCount() const {
    std::lock_guard guard(lock_);
    return streams_.size();
}

void SimCaptureService::record(std::string request) {
    std::lock_guard guard(lock_);
    requests_.push_back(std::move(request));
}

void SimCaptureService::hold(Held completion) {
    {
        std::lock_guard guard(lock_);
        if (!automatic_) {
            held_.push_back(std::move(completion));
            return;
        }
    }
    captureThread_.async([completion = std::move(completion)] { completion(std::nullopt); });
}

void SimCaptureService::requestShareableContent(ContentCompletion completion) {
    record("content");
    hold([this, completion = std::move(completion)](std::optional<CaptureError> error) {
        if (error) {
            completion(std::nullopt, error);
            return;
        }
        std::vector<CaptureDisplay> displays;
        {
            std::lock_guard guard(lock_);
            displays = displays_;
        }
        completion(ShareableContent{std::move(displays)}, std::nullopt);
    });
}

std::shared_ptr<CaptureStream> SimCaptureService::createStream(const ContentFilter& filter,
                                                               const StreamConfiguration& configuration,
                                                               std::weak_ptr<CaptureStreamDelegate> delegate) {
    std::lock_guard guard(lock_);
    const int number = static_cast<int>(streams_.size()) + 1;
    requests_.push_back("create " + std::to_string(number) + " display=" + std::to_string(filter.display.id) + " " +
                        describe(configuration) + " depth=" + std::to_string(configuration.queueDepth));
    auto stream = std::make_shared<SimCaptureStream>(*this, number, configuration, std::move(delegate));
    streams_.push_back(stream);
    return stream;
}

SimCaptureStream::SimCaptureStream(SimCaptureService& service, int number, StreamConfiguration configuration,
                                   std::weak_ptr<CaptureStreamDelegate> delegate)
    : service_(service), number_(number), delegate_(std::move(delegate)), configuration_(configuration) {}

StreamConfiguration SimCaptureStream::configuration() const {
    std::lock_guard guard(lock_);
    return configuration_;
}

bool SimCaptureStream::addOutput(std::weak_ptr<CaptureStreamOutput> output, std::shared_ptr<DeliveryQueue> queue) {
    bool refused = false;
    {
        std::lock_guard guard(service_.lock_);
        refused = service_.refuseOutputs_;
    }
    service_.record("addOutput " + std::to_string(number_) + (refused ? " refused" : ""));
    if (refused) return false;
    std::lock_guard guard(lock_);
    output_ = std::move(output);
    queue_ = std::move(queue);
    return true;
}

void SimCaptureStream::start(CaptureCompletion completion) {
    service_.record("start " + std::to_string(number_));
    service_.hold(std::move(completion));
}

void SimCaptureStream::update(const StreamConfiguration& configuration, CaptureCompletion completion) {
    service_.record("update " + std::to_string(number_) + " " + describe(configuration));
    service_.hold([self = shared_from_this(), configuration,
                   completion = std::move(completion)](std::optional<CaptureError> error) {
        if (!error) {
            std::lock_guard guard(self->lock_);
            self->configuration_ = configuration;
        }
        completion(error);
    });
}

void SimCaptureStream::stop(CaptureCompletion completion) {
    service_.record("stop " + std::to_string(number_));
    service_.captureThread_.async([completion = std::move(completion)] { completion(std::nullopt); });
}

bool SimCaptureStream::samplesOnRequest() const {
    std::lock_guard guard(service_.lock_);
    return service_.sampleOnRequest_;
}

void SimCaptureStream::requestSample() {
    service_.record("sample " + std::to_string(number_));
    Clock* clock = nullptr;
    {
        std::lock_guard guard(service_.lock_);
        clock = service_.answerClock_;
    }
    std::shared_ptr<DeliveryQueue> queue;
    {
        std::lock_guard guard(lock_);
        queue = queue_;
    }
    if (!clock || !queue) return;
    queue->async([self = shared_from_this(), clock] {
        const StreamConfiguration c = self->configuration();
        self->withFrame(CaptureSample{.takenAt = clock->now()}, static_cast<int>(c.width),
                        static_cast<int>(c.height), [&](const CaptureSample& sample) { self->handOver(sample); });
    });
}

void SimCaptureStream::deliverFrame() { deliverFrameAs(CaptureSample{}); }

void SimCaptureStream::deliverFrameOfSize(int width, int height, std::optional<Point> pointer) {
    withFrame(CaptureSample{.pointer = pointer}, width, height, [&](const CaptureSample& framed) { deliver(framed); });
}

void SimCaptureStream::deliverFrameWithoutImage() { deliver(CaptureSample{}); }

void SimCaptureStream::deliverFrameWithPointer(Point fraction) { deliverFrameAs(CaptureSample{.pointer = fraction}); }

void SimCaptureStream::deliverFrameTakenAt(double takenAt) { deliverFrameAs(CaptureSample{.takenAt = takenAt}); }

void SimCaptureStream::deliverUnchanged(double takenAt) {
    deliver(CaptureSample{.takenAt = takenAt, .unchanged = true});
}

void SimCaptureStream::deliverFrameAs(const CaptureSample& sample) {
    const StreamConfiguration c = configuration();
    withFrame(sample, static_cast<int>(c.width), static_cast<int>(c.height),
              [&](const CaptureSample& framed) { deliver(framed); });
}

void SimCaptureStream::withFrame(CaptureSample sample, int width, int height,
                                 const std::function<void(const CaptureSample&)>& use) {
    const size_t stride = static_cast<size_t>(std::max(width, 0)) * 4;
    std::vector<uint8_t> pixels(stride * static_cast<size_t>(std::max(height, 0)), 0x80);
    const ImageView image{pixels.data(), width, height, stride};
    sample.image = &image;
    use(sample);
}

void SimCaptureStream::deliver(const CaptureSample& sample) {
    std::shared_ptr<DeliveryQueue> queue;
    {
        std::lock_guard guard(lock_);
        queue = queue_;
    }
    if (queue) queue->sync([&] { handOver(sample); });
}

void SimCaptureStream::handOver(const CaptureSample& sample) {
    std::weak_ptr<CaptureStreamOutput> output;
    {
        std::lock_guard guard(lock_);
        output = output_;
    }
    const auto receiver = output.lock();
    const bool used = receiver && receiver->didOutputSample(*this, sample);
    std::lock_guard guard(lock_);
    lastSampleUsed_ = used;
}

bool SimCaptureStream::lastSampleUsed() const {
    std::lock_guard guard(lock_);
    return lastSampleUsed_;
}

void SimCaptureStream::settle() {
    std::shared_ptr<DeliveryQueue> queue;
    {
        std::lock_guard guard(lock_);
        queue = queue_;
    }
    if (queue) queue->sync([] {});
}

void SimCaptureStream::stopByItself(const std::string& error, bool byUser) {
    service_.captureThread_.sync([&] {
        if (auto delegate = delegate_.lock()) delegate->didStop(*this, CaptureError{error, byUser});
    });
}

}  // namespace kestrim
