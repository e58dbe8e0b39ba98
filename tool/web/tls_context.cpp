#include "tool/web/tls_context.h"

#include "tool/tool_error.h"

namespace kestrim::tool::web {

boost::asio::ssl::context loadTls(const TlsFiles& files) {
    namespace ssl = boost::asio::ssl;
    ssl::context context(ssl::context::tls_server);
    context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                        ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
    // Asked for only by an encrypted key; an empty pass phrase fails it.
    bool encrypted = false;
    context.set_password_callback([&](size_t, ssl::context::password_purpose) {
        encrypted = true;
        return std::string();
    });
    boost::system::error_code error;
    context.use_certificate_chain_file(files.certificateChain, error);
    if (error)
        throw ToolError(kUsage, "cannot load the TLS certificate " + files.certificateChain + ": " + error.message());
    context.use_private_key_file(files.privateKey, ssl::context::pem, error);
    if (encrypted) {
        throw ToolError(kUsage, "the TLS key " + files.privateKey +
                                    " is encrypted with a pass phrase, which kestrim view does not ask for; "
                                    "give it an unencrypted copy, readable only by you (openssl pkey -in " +
                                    files.privateKey + " -out plain-key.pem)");
    }
    if (error) throw ToolError(kUsage, "cannot load the TLS key " + files.privateKey + ": " + error.message());
    context.set_password_callback([](size_t, ssl::context::password_purpose) { return std::string(); });
    return context;
}

}  // namespace kestrim::tool::web
