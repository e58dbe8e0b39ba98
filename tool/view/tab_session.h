#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <iostream>
#include <memory>
#include <utility>

#include "tool/view/frame_flow.h"
#include "tool/view/frame_patcher.h"
#include "tool/view/page_messages.h"
#include "tool/view/viewer_hub.h"

namespace kestrim::tool::view {

// One page's WebSocket: agent packets out as binary messages, each frame
// whole or as a patch over the tab's last one; the page's text messages in.
// A message that breaks the page protocol closes this socket only. `Stream`
// is a TCP stream, or a TLS stream over one.
//
// Threads: the server's I/O thread only. Lifetime: kept by its pending
// operations; it leaves the hub when the socket ends.
template <typename Stream>
class TabSession : public Tab, public std::enable_shared_from_this<TabSession<Stream>> {
public:
    TabSession(Stream&& stream, ViewerHub& hub) : socket_(std::move(stream)), hub_(hub) {}
    ~TabSession() override { leave(); }

    void start(boost::beast::http::request<boost::beast::http::string_body> request) {
        namespace websocket = boost::beast::websocket;
        boost::beast::get_lowest_layer(socket_).expires_never();
        socket_.set_option(websocket::stream_base::timeout::suggested(boost::beast::role_type::server));
        socket_.read_message_max(kMaxPageMessageBytes);
        socket_.binary(true);
        socket_.async_accept(request, [self = this->shared_from_this()](boost::beast::error_code error) {
            if (error) return;
            self->joined_ = true;
            self->guard([&] { self->hub_.join(*self); });
            self->read();
        });
    }

    void sendFrame(SharedFrame frame) override {
        if (closing_) return;
        if (auto now = flow_.offer(std::move(frame))) queue(patcher_.next(std::move(*now)));
    }
    void sendCursor(SharedBytes packet) override {
        if (closing_) return;
        waitingCursor_ = std::move(packet);
        writeNext();
    }
    void sendText(SharedBytes packet) override { queue(std::move(packet)); }

private:
    void queue(SharedBytes packet) {
        if (closing_) return;
        outgoing_.push_back(std::move(packet));
        writeNext();
    }

    void writeNext() {
        if (writing_) return;
        if (closing_) return close();
        SharedBytes next;
        if (!outgoing_.empty()) {
            next = std::move(outgoing_.front());
            outgoing_.pop_front();
        } else if (waitingCursor_) {
            next = std::exchange(waitingCursor_, nullptr);
        } else {
            return;
        }
        writing_ = true;
        socket_.async_write(boost::asio::buffer(*next),
                            [self = this->shared_from_this(), next](boost::beast::error_code error, size_t) {
                                self->writing_ = false;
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
        try {
            if (!socket_.got_text()) throw BadPageMessage("a binary message");
            const PageMessage message = parsePageMessage(text);
            if (message.kind == PageMessage::Kind::FrameDrawn) {
                if (auto next = flow_.drawn()) queue(patcher_.next(std::move(*next)));
            } else {
                guard([&] { hub_.fromPage(message); });
            }
        } catch (const BadPageMessage& e) {
            reject(e.what());
        } catch (const std::logic_error& e) {  // an acknowledgement of a frame never sent
            reject(e.what());
        }
    }

    void reject(const char* why) {
        std::cerr << "kestrim view: closing a tab that sent a bad message (" << why << ")\n";
        closing_ = true;
        writeNext();
    }

    // The page sent its last message: a policy close, once the write in
    // progress (if any) has finished.
    void close() {
        if (closeSent_) return;
        closeSent_ = true;
        leave();
        socket_.async_close(boost::beast::websocket::close_code::policy_error,
                            [self = this->shared_from_this()](boost::beast::error_code) {});
    }

    void fail() {
        closing_ = true;
        leave();
    }

    void leave() {
        if (!joined_) return;
        joined_ = false;
        guard([&] { hub_.leave(*this); });
    }

    // The agent has gone: this tab ends; the server notices on its own.
    template <typename Work>
    void guard(Work&& work) {
        try {
            work();
        } catch (const client::AgentError& e) {
            std::cerr << "kestrim view: " << e.what() << "\n";
            closing_ = true;
            writeNext();
        }
    }

    boost::beast::websocket::stream<Stream> socket_;
    ViewerHub& hub_;
    boost::beast::flat_buffer incoming_;
    std::deque<SharedBytes> outgoing_;
    SharedBytes waitingCursor_;
    FrameFlow flow_;
    FramePatcher patcher_;
    bool writing_ = false;
    bool closing_ = false;
    bool closeSent_ = false;
    bool joined_ = false;
};

}  // namespace kestrim::tool::view
