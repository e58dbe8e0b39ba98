#pragma once

#include <boost/asio/ssl/context.hpp>

#include <string>

namespace kestrim::tool::web {

struct TlsFiles {
    std::string certificateChain;  // PEM
    std::string privateKey;        // PEM, not encrypted
};

// A server context of TLS 1.2 or later with the certificate and key.
// Throws ToolError (usage) when a file cannot be loaded, and says so
// plainly for a key encrypted with a pass phrase: nothing is asked on the
// terminal of a server that may run with none.
boost::asio::ssl::context loadTls(const TlsFiles& files);

}  // namespace kestrim::tool::web
