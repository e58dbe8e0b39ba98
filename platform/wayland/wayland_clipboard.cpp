#include "platform/wayland/wayland_clipboard.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "platform/linux/text_types.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace kestrim::wayland {
namespace {

// A read ends without text after this long in which the owner wrote
// nothing, and after the longer wait in any case.
constexpr double kSilenceSeconds = 1.0;
constexpr double kReceiveSeconds = 5.0;
// Read past the limit, so that the caller's cut at a character boundary
// never falls short of it.
constexpr size_t kStraddleBytes = 4;

WaylandClipboard& clipboardOf(void* data) { return *static_cast<WaylandClipboard*>(data); }

const zwlr_data_control_offer_v1_listener kOfferListener{
    .offer = [](void* data, zwlr_data_control_offer_v1* offer,
                const char* mimeType) { clipboardOf(data).offerHasType(offer, mimeType); },
};

const zwlr_data_control_device_v1_listener kDeviceListener{
    .data_offer = [](void* data, zwlr_data_control_device_v1*,
                     zwlr_data_control_offer_v1* offer) { clipboardOf(data).offered(offer); },
    .selection = [](void* data, zwlr_data_control_device_v1*,
                    zwlr_data_control_offer_v1* offer) { clipboardOf(data).selectionChanged(offer); },
    .finished = [](void* data, zwlr_data_control_device_v1*) { clipboardOf(data).deviceFinished(); },
    .primary_selection = [](void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {},
};

const zwlr_data_control_source_v1_listener kSourceListener{
    .send = [](void* data, zwlr_data_control_source_v1* source, const char* mimeType,
               int32_t fd) { clipboardOf(data).sendRequested(source, mimeType, fd); },
    .cancelled = [](void* data, zwlr_data_control_source_v1* source) { clipboardOf(data).sourceCancelled(source); },
};

}  // namespace

WaylandClipboard::WaylandClipboard(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {
    const Globals& g = connection_.globals();
    if (connection_.lost() || !g.dataControlManager || !g.seat) return;
    device_ = zwlr_data_control_manager_v1_get_data_device(g.dataControlManager, g.seat);
    zwlr_data_control_device_v1_add_listener(device_, &kDeviceListener, this);
    // The current selection is announced before the first call.
    connection_.roundtrip();
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0 || connection_.lost()) return;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

WaylandClipboard::~WaylandClipboard() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    if (wakeFd_ >= 0) eventfd_write(wakeFd_, 1);
    if (thread_.joinable()) thread_.join();
    if (receiving_) close(receiving_->fd);
    if (wakeFd_ >= 0) close(wakeFd_);
}

bool WaylandClipboard::clear() { return call(Call{Call::Kind::Own, nullptr, 0}).written; }

bool WaylandClipboard::writeText(std::string_view utf8) {
    return call(Call{Call::Kind::Own, std::make_shared<const std::string>(utf8), 0}).written;
}

std::optional<std::string> WaylandClipboard::readText(size_t maxBytes) {
    return call(Call{Call::Kind::Read, nullptr, maxBytes}).text;
}

WaylandClipboard::Answer WaylandClipboard::call(Call call) {
    std::unique_lock lock(lock_);
    if (!running_) return Answer{};
    pending_ = std::move(call);
    answer_.reset();
    eventfd_write(wakeFd_, 1);
    answered_.wait(lock, [this] { return answer_.has_value(); });
    return *std::exchange(answer_, std::nullopt);
}

void WaylandClipboard::answer(Answer answer) {
    std::lock_guard guard(lock_);
    answer_ = std::move(answer);
    answered_.notify_all();
}

// The event thread: carries out one call at a time while it serves the
// agent's selection and follows the seat's.
void WaylandClipboard::run() {
    for (;;) {
        std::optional<Call> next;
        {
            std::lock_guard guard(lock_);
            if (stopping_) break;
            if (pending_ && !receiving_) next = std::exchange(pending_, std::nullopt);
        }
        if (next) begin(*next);
        connection_.flush();
        std::vector<pollfd> fds{{wakeFd_, POLLIN, 0}, {wl_display_get_fd(connection_.display()), POLLIN, 0}};
        if (receiving_) fds.push_back(pollfd{receiving_->fd, POLLIN, 0});
        const size_t firstOutgoing = fds.size();
        outgoing_.addPollFds(fds);
        poll(fds.data(), fds.size(), pollTimeoutMs());
        if (fds[0].revents) {
            eventfd_t ignored;
            eventfd_read(wakeFd_, &ignored);
        }
        connection_.readEvents();
        if (connection_.lost()) break;
        if (receiving_) progressReading(fds[2].revents);
        outgoing_.progress(fds, firstOutgoing, clock_->now());
    }
    {
        std::lock_guard guard(lock_);
        running_ = false;
        if (pending_ || receiving_) {
            pending_.reset();
            answer_ = Answer{};
            answered_.notify_all();
        }
    }
    // A lost compositor ends the service, not the thread: the destructor joins it.
    for (;;) {
        {
            std::lock_guard guard(lock_);
            if (stopping_) return;
        }
        pollfd wake{wakeFd_, POLLIN, 0};
        poll(&wake, 1, -1);
        eventfd_t ignored;
        eventfd_read(wakeFd_, &ignored);
    }
}

int WaylandClipboard::pollTimeoutMs() const {
    std::optional<double> next = outgoing_.nextDeadline();
    if (receiving_) next = std::min(next.value_or(receiving_->silenceDeadline), receiving_->silenceDeadline);
    if (!next) return -1;
    return static_cast<int>(std::ceil(std::max(0.0, *next - clock_->now()) * 1000));
}

void WaylandClipboard::begin(const Call& call) {
    if (call.kind == Call::Kind::Own) {
        if (!device_) return answer(Answer{});
        own(call.text);
        // The compositor has taken the selection in, or gone away.
        answer(Answer{connection_.roundtrip() && device_, std::nullopt});
    } else {
        startReading(call.maxBytes);
    }
}

void WaylandClipboard::own(std::shared_ptr<const std::string> text) {
    zwlr_data_control_source_v1* previous = std::exchange(source_, nullptr);
    ownText_ = std::move(text);
    if (ownText_) {
        source_ = zwlr_data_control_manager_v1_create_data_source(connection_.globals().dataControlManager);
        zwlr_data_control_source_v1_add_listener(source_, &kSourceListener, this);
        for (std::string_view type : linux_common::kTextTypes)
            zwlr_data_control_source_v1_offer(source_, std::string(type).c_str());
    }
    zwlr_data_control_device_v1_set_selection(device_, source_);
    if (previous) zwlr_data_control_source_v1_destroy(previous);
}

void WaylandClipboard::startReading(size_t maxBytes) {
    if (source_) {
        answer(Answer{false, *ownText_});
        return;
    }
    const auto offer = std::find_if(offers_.begin(), offers_.end(),
                                    [this](const Offer& o) { return selection_ && o.proxy == selection_; });
    const std::optional<std::string_view> type =
        offer != offers_.end() ? linux_common::preferredTextType(offer->mimeTypes) : std::nullopt;
    int fds[2];
    if (!type || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        answer(Answer{});
        return;
    }
    zwlr_data_control_offer_v1_receive(selection_, std::string(*type).c_str(), fds[1]);
    close(fds[1]);
    const double now = clock_->now();
    receiving_ = Receiving{fds[0], std::string(*type), {}, maxBytes, now + kSilenceSeconds, now + kReceiveSeconds};
}

void WaylandClipboard::progressReading(short events) {
    Receiving& r = *receiving_;
    if (events & (POLLIN | POLLHUP | POLLERR)) {
        char chunk[65536];
        const ssize_t n = read(r.fd, chunk, sizeof chunk);
        if (n == 0) return finishReading(true);
        if (n > 0) {
            r.bytes.append(chunk, std::min(static_cast<size_t>(n), r.maxBytes + kStraddleBytes - r.bytes.size()));
            if (r.bytes.size() >= r.maxBytes + kStraddleBytes) return finishReading(true);
            r.silenceDeadline = std::min(clock_->now() + kSilenceSeconds, r.finalDeadline);
        } else if (errno != EAGAIN && errno != EINTR) {
            return finishReading(false);
        }
    }
    if (clock_->now() >= r.silenceDeadline) finishReading(false);
}

void WaylandClipboard::finishReading(bool complete) {
    Receiving r = std::move(*receiving_);
    receiving_.reset();
    close(r.fd);
    if (!complete || r.bytes.empty()) return answer(Answer{});
    answer(Answer{false, linux_common::textFromType(r.mimeType, std::move(r.bytes))});
}

void WaylandClipboard::offered(zwlr_data_control_offer_v1* offer) {
    offers_.push_back(Offer{offer, {}});
    zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, this);
}

void WaylandClipboard::offerHasType(zwlr_data_control_offer_v1* offer, const char* mimeType) {
    for (Offer& o : offers_)
        if (o.proxy == offer) o.mimeTypes.emplace_back(mimeType);
}

// Each new selection replaces the last; its offer is kept until the next.
void WaylandClipboard::selectionChanged(zwlr_data_control_offer_v1* offer) {
    if (selection_ && selection_ != offer) dropOffer(selection_);
    selection_ = offer;
}

void WaylandClipboard::dropOffer(zwlr_data_control_offer_v1* offer) {
    zwlr_data_control_offer_v1_destroy(offer);
    std::erase_if(offers_, [offer](const Offer& o) { return o.proxy == offer; });
}

// The seat is gone: nothing can be read or written any more.
void WaylandClipboard::deviceFinished() {
    zwlr_data_control_device_v1_destroy(device_);
    device_ = nullptr;
}

void WaylandClipboard::sendRequested(zwlr_data_control_source_v1* source, const char* mimeType, int fd) {
    if (source != source_ || !ownText_) {
        close(fd);
        return;
    }
    auto bytes = std::make_shared<const std::string>(linux_common::bytesForType(mimeType, *ownText_));
    outgoing_.start(fd, std::move(bytes), clock_->now());
}

// Another application took the selection.
void WaylandClipboard::sourceCancelled(zwlr_data_control_source_v1* source) {
    if (source != source_) return;
    zwlr_data_control_source_v1_destroy(source);
    source_ = nullptr;
    ownText_.reset();
}

}  // namespace kestrim::wayland
