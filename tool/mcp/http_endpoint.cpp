#include "tool/mcp/http_endpoint.h"

#include <boost/asio/post.hpp>

#include "tool/mcp/mcp_site.h"

#include <mutex>
#include <optional>

namespace kestrim::tool::mcp {
namespace {

namespace http = boost::beast::http;

constexpr const char* kSessionHeader = "Mcp-Session-Id";
constexpr const char* kRevisionHeader = "MCP-Protocol-Version";

bool speaks(std::string_view revision) {
    for (const char* known : kProtocolRevisions)
        if (revision == known) return true;
    return false;
}

// Whether the body is an initialize request, the one message that may come without a session.
bool initializes(std::string_view body) {
    const Incoming incoming = readIncoming(body);
    const auto* request = incoming.messages.size() == 1 ? std::get_if<Request>(&incoming.messages.front()) : nullptr;
    return !incoming.batch && request && request->method == "initialize";
}

web::Response answer(unsigned version, http::status status, std::string_view contentType, std::string body) {
    web::Response response(status, version);
    if (!contentType.empty()) response.set(http::field::content_type, contentType);
    response.body() = std::move(body);
    return response;
}

// An answer that came after the request was read, as an event stream: one
// message event, or none for a call that was cancelled.
web::Response lateAnswer(unsigned version, const std::optional<std::string>& message) {
    return answer(version, http::status::ok, "text/event-stream",
                  message ? "event: message\ndata: " + *message + "\n\n" : std::string());
}

// Where the answer to one POST goes: at once, as JSON, when it is ready
// before the request has been handled; else later, posted to the I/O thread.
template <typename Stream>
class PendingAnswer {
public:
    PendingAnswer(boost::asio::io_context& io, std::shared_ptr<web::HttpConnection<Stream>> connection,
                  unsigned version, std::string sessionId)
        : io_(io), connection_(std::move(connection)), version_(version), sessionId_(std::move(sessionId)) {}

    void reply(std::optional<std::string> message) {
        {
            std::lock_guard guard(lock_);
            if (handling_) {
                early_ = std::move(message);
                return;
            }
        }
        boost::asio::post(io_, [connection = connection_, response = named(lateAnswer(version_, message))]() mutable {
            connection->respond(std::move(response));
        });
    }

    // The request has been handled: an answer given meanwhile goes now.
    void handled(McpSession::Held held) {
        std::optional<std::optional<std::string>> early;
        {
            std::lock_guard guard(lock_);
            handling_ = false;
            early = std::move(early_);
        }
        if (held == McpSession::Held::NoRequests)
            return connection_->respond(named(answer(version_, http::status::accepted, "", "")));
        if (!early) return;
        const auto status = held == McpSession::Held::Unreadable ? http::status::bad_request : http::status::ok;
        connection_->respond(named(answer(version_, status, "application/json", early->value_or(""))));
    }

private:
    web::Response named(web::Response response) const {
        if (!sessionId_.empty()) response.set(kSessionHeader, sessionId_);
        return response;
    }

    boost::asio::io_context& io_;
    std::shared_ptr<web::HttpConnection<Stream>> connection_;
    unsigned version_;
    std::string sessionId_;
    std::mutex lock_;  // a leaf: held for the two fields only
    bool handling_ = true;
    std::optional<std::optional<std::string>> early_;
};

}  // namespace

void HttpEndpoint::serve(web::Request request, web::HttpConnection<web::PlainStream>& connection) {
    serveOn(std::move(request), connection);
}

void HttpEndpoint::serve(web::Request request, web::HttpConnection<web::TlsStream>& connection) {
    serveOn(std::move(request), connection);
}

template <typename Stream>
void HttpEndpoint::serveOn(web::Request request, web::HttpConnection<Stream>& connection) {
    if (!showsBearer(request[http::field::authorization], token_)) {
        web::Response refused = answer(request.version(), http::status::unauthorized, "text/plain; charset=utf-8",
                                       "the run's token is needed: Authorization: Bearer TOKEN\n");
        refused.set(http::field::www_authenticate, "Bearer realm=\"kestrim mcp\"");
        return connection.respond(std::move(refused));
    }
    connection.trusted();
    const std::string revision(request[kRevisionHeader]);
    if (!revision.empty() && !speaks(revision))
        return connection.refuse(400, "unsupported " + std::string(kRevisionHeader) + ": " + revision);
    const std::string sessionId(request[kSessionHeader]);
    if (request.method() == http::verb::delete_) {
        if (sessionId.empty()) return connection.refuse(400, "DELETE needs the Mcp-Session-Id to end");
        if (!find(sessionId)) return connection.refuse(404, "no such session");
        end(sessionId);
        return connection.respond(answer(request.version(), http::status::ok, "", ""));
    }
    if (request.method() != http::verb::post) {
        web::Response refused = answer(request.version(), http::status::method_not_allowed, "text/plain; charset=utf-8",
                                       "POST messages here; this server sends none unasked\n");
        refused.set(http::field::allow, "POST, DELETE");
        return connection.respond(std::move(refused));
    }
    post(std::move(request), connection);
}

template <typename Stream>
void HttpEndpoint::post(web::Request request, web::HttpConnection<Stream>& connection) {
    const std::string_view type = request[http::field::content_type];
    if (!type.starts_with("application/json")) return connection.refuse(415, "messages are application/json");
    std::string sessionId(request[kSessionHeader]);
    McpSession* session = nullptr;
    if (sessionId.empty()) {
        if (!initializes(request.body())) return connection.refuse(400, "no Mcp-Session-Id: initialize first");
        std::tie(sessionId, session) = open();
    } else {
        session = find(sessionId);
        if (!session) return connection.refuse(404, "no such session: initialize again");
    }
    auto pending = std::make_shared<PendingAnswer<Stream>>(io_, connection.shared_from_this(), request.version(),
                                                           sessionId);
    const McpSession::Held held =
        session->receive(request.body(), [pending](std::optional<std::string> message) { pending->reply(std::move(message)); });
    pending->handled(held);
}

McpSession* HttpEndpoint::find(const std::string& id) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return nullptr;
    byUse_.splice(byUse_.end(), byUse_, found->second.use);
    return found->second.mcp.get();
}

std::pair<std::string, McpSession*> HttpEndpoint::open() {
    if (sessions_.size() >= kMaxSessions) end(std::string(byUse_.front()));
    std::string id = web::AccessToken::generate().text();
    byUse_.push_back(id);
    auto& session = sessions_[id];
    session.mcp = std::make_unique<McpSession>(runner_, nextKey_++, options_);
    session.use = std::prev(byUse_.end());
    return {id, session.mcp.get()};
}

void HttpEndpoint::end(const std::string& id) {
    const auto found = sessions_.find(id);
    if (found == sessions_.end()) return;
    found->second.mcp->end();
    byUse_.erase(found->second.use);
    sessions_.erase(found);
}

void HttpEndpoint::endAll() {
    while (!sessions_.empty()) end(sessions_.begin()->first);
}

}  // namespace kestrim::tool::mcp
