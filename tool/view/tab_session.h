#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "tool/view/page_messages.h"
#include "tool/view/tab_liveness.h"
#include "tool/view/tab_outbox.h"
#include "tool/view/viewer_hub.h"
#include "tool/web/application.h"

namespace kestrim::tool::view {

// One page's WebSocket. It starts with "HELLO|proof" (the page checks it
// before it sends anything, so a page never talks to another program that
// took the port); the page's "JOIN" brings it into the hub, and from then
// on agent packets go out as binary messages (each frame whole or as a
// patch over the tab's last one) and the page's text messages come in, its
// input through an origin of its own. Control messages go as text: "PING"
// (the page answers "PONG"), and "BYE|reason" before the server closes for
// a reason the page shows.
//
// A message that breaks the page protocol closes this socket only; input
// the desktop cannot keep up with closes it with a BYE; a page that holds a
// button and stops answering has it released; a page that reads nothing
// for 30 s is closed. `Stream` is a TCP stream, or a TLS stream over one.
//
// Threads: the server's I/O thread only. Lifetime: kept by its pending
// operations. Its end (and its destructor) leaves the hub and ends its
// origin, which releases what the page held; no socket is touched then.
template <typename Stream>
class TabSession : public Tab, public std::enable_shared_from_this<TabSession<Stream>> {
    using Clock = std::chrono::steady_clock;
    static constexpr auto kTick = std::chrono::seconds(1);
    static constexpr auto kWriteDeadline = std::chrono::seconds(30);
    static constexpr auto kJoinDeadline = std::chrono::seconds(10);
    static constexpr size_t kMaxWaitingBytes = 16u << 20;

public:
    TabSession(Stream&& stream, ViewerHub& hub, ViewerSeat seat, std::string hello)
        : socket_(std::move(stream)),
          hub_(hub),
          seat_(std::move(seat)),
          origin_(hub.openOrigin()),
          hello_(std::move(hello)),
          opened_(Clock::now()),
          liveness_(opened_),
          ticker_(socket_.get_executor()) {}
    ~TabSession() override { leave(); }

    void start(web::Request request) {
        namespace websocket = boost::beast::websocket;
        boost::beast::get_lowest_layer(socket_).expires_never();
        socket_.set_option(websocket::stream_base::timeout::suggested(boost::beast::role_type::server));
        socket_.read_message_max(kMaxPageMessageBytes);
        socket_.async_accept(request, [self = this->shared_from_this()](boost::beast::error_code error) {
            if (error) return;
            self->outbox_.control("HELLO|" + self->hello_);
            self->writeNext();
            self->read();
            self->tick();
        });
    }

    void sendFrame(SharedFrame frame) override {
        outbox_.frame(std::move(frame));
        sent();
    }
    void sendCursor(SharedBytes packet) override {
        outbox_.cursor(std::move(packet));
        sent();
    }
    void sendClipboard(SharedBytes packet) override {
        outbox_.clipboard(std::move(packet));
        sent();
    }
    void end() override { closeWith(boost::beast::websocket::close_code::going_away); }

private:
    void sent() {
        if (outbox_.waitingBytes() + writingBytes_ > kMaxWaitingBytes) return teardown("it is far behind");
        writeNext();
    }

    void writeNext() {
        if (writing_ || closeSent_ || tornDown_) return;
        auto message = closing_ ? outbox_.nextControl() : outbox_.next();
        if (!message) {
            if (closing_) sendClose();
            return;
        }
        writing_ = true;
        writingBytes_ = message->bytes->size();
        writeStarted_ = Clock::now();
        socket_.text(message->text);
        socket_.async_write(boost::asio::buffer(*message->bytes),
                            [self = this->shared_from_this(), bytes = message->bytes](boost::beast::error_code error,
                                                                                      size_t) {
                                self->writing_ = false;
                                self->writingBytes_ = 0;
                                if (error) return self->fail();
                                self->writeNext();
                            });
    }

    void read() {
        socket_.async_read(incoming_, [self = this->shared_from_this()](boost::beast::error_code error, size_t) {
            if (error) return self->fail();
            self->handleMessage();
            if (!self->closing_) self->read();
        });
    }

    void handleMessage() {
        const std::string text = boost::beast::buffers_to_string(incoming_.data());
        incoming_.consume(incoming_.size());
        liveness_.heard(Clock::now());
        try {
            if (!socket_.got_text()) throw BadPageMessage("a binary message");
            handle(parsePageMessage(text));
        } catch (const BadPageMessage& e) {
            reject(e.what());
        } catch (const std::logic_error& e) {  // an acknowledgement of a frame never sent
            reject(e.what());
        }
    }

    void handle(const PageMessage& message) {
        using Kind = PageMessage::Kind;
        if (!everJoined_ && message.kind != Kind::Join) throw BadPageMessage("a message before JOIN");
        switch (message.kind) {
        case Kind::Join:
            if (everJoined_) throw BadPageMessage("a second JOIN");
            joined_ = everJoined_ = true;
            hub_.join(*this);
            return;
        case Kind::FrameDrawn:
            outbox_.drawn();
            return writeNext();
        case Kind::Pong: return;
        case Kind::Keyframe: return submitted(origin_.submit(*message.command));
        default: break;
        }
        if (hub_.viewOnly()) return;
        if (message.kind == Kind::Release) return submitted(origin_.releaseHeld());
        if (message.kind == Kind::Typing) return submitted(origin_.type(message.text));
        submitted(origin_.submit(*message.command));
    }

    void submitted(client::SendStatus status) {
        using client::SendStatus;
        switch (status) {
        case SendStatus::OriginFull:
        case SendStatus::QueueFull:
            return say("more input came than the desktop takes; reload the page to go on");
        case SendStatus::Stalled: return hub_.agentLost("the agent has stopped reading its commands: it is stuck");
        case SendStatus::AgentGone: return hub_.agentLost("the agent no longer reads its commands");
        default: return;
        }
    }

    // Once a second: a page that holds input and stopped answering, a write
    // that does not finish.
    void tick() {
        ticker_.expires_after(kTick);
        ticker_.async_wait([self = this->shared_from_this()](boost::beast::error_code error) {
            if (error || self->tornDown_) return;
            const auto now = Clock::now();
            if (self->writing_ && now - self->writeStarted_ > kWriteDeadline)
                return self->teardown("it has read nothing for 30 s");
            if (!self->everJoined_ && now - self->opened_ > kJoinDeadline)
                return self->reject("no JOIN within 10 s");
            switch (self->liveness_.check(now, self->origin_.holdsInput())) {
            case TabLiveness::Action::Ping:
                self->outbox_.control("PING");
                self->writeNext();
                break;
            case TabLiveness::Action::Release:
                std::cerr << "kestrim view: a tab that holds input stopped answering; what it holds is let go\n";
                self->origin_.stopTyping();
                self->origin_.releaseHeld();
                break;
            case TabLiveness::Action::None: break;
            }
            self->tick();
        });
    }

    void reject(const char* why) {
        std::cerr << "kestrim view: closing a tab that sent a bad message (" << why << ")\n";
        closeWith(boost::beast::websocket::close_code::policy_error);
    }

    // Closes with a reason the page shows.
    void say(const std::string& why) {
        if (closing_) return;
        std::cerr << "kestrim view: closing a tab: " << why << "\n";
        outbox_.control("BYE|" + why);
        closeWith(boost::beast::websocket::close_code::policy_error);
    }

    // The tab takes nothing more; the close goes once the control messages
    // waiting (and the write in progress) are out.
    void closeWith(boost::beast::websocket::close_code code) {
        if (closing_) return;
        closing_ = true;
        closeCode_ = code;
        leave();
        writeNext();
    }

    void sendClose() {
        if (std::exchange(closeSent_, true)) return;
        ticker_.cancel();
        socket_.async_close(closeCode_, [self = this->shared_from_this()](boost::beast::error_code) {});
    }

    // A page that does not read: no close handshake can reach it.
    void teardown(const char* why) {
        if (std::exchange(tornDown_, true)) return;
        std::cerr << "kestrim view: closing a tab: " << why << "\n";
        closing_ = true;
        leave();
        ticker_.cancel();
        boost::beast::error_code ignored;
        boost::beast::get_lowest_layer(socket_).socket().close(ignored);
    }

    void fail() {
        closing_ = true;
        ticker_.cancel();
        leave();
    }

    void leave() {
        if (std::exchange(joined_, false)) hub_.leave(*this);
        origin_.close();
    }

    boost::beast::websocket::stream<Stream> socket_;
    ViewerHub& hub_;
    ViewerSeat seat_;
    client::InputOrigin origin_;
    std::string hello_;
    Clock::time_point opened_;
    TabOutbox outbox_;
    TabLiveness liveness_;
    boost::asio::steady_timer ticker_;
    boost::beast::flat_buffer incoming_;
    boost::beast::websocket::close_code closeCode_ = boost::beast::websocket::close_code::normal;
    size_t writingBytes_ = 0;
    Clock::time_point writeStarted_;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool tornDown_ = false;
    bool joined_ = false;      // in the hub now
    bool everJoined_ = false;  // the page has sent its JOIN
};

}  // namespace kestrim::tool::view
