#pragma once

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

namespace kestrim::test {

// What other applications of a Wayland session paste and copy, through
// wl-paste and wl-copy. `Session` starts and runs them in the session
// (SwaySession, GnomeSession).
template <typename Session>
class WlClipboard {
public:
    static constexpr const char* kUtf8 = "text/plain;charset=utf-8";

    explicit WlClipboard(const Session& session) : session_(session) {}

    // What another application pastes, or nothing when there is no text.
    std::optional<std::string> pasted(const std::string& type = kUtf8) const {
        auto paste = session_.start({"wl-paste", "--no-newline", "--type", type});
        auto text = paste->readToEnd();
        const auto status = paste->wait(std::chrono::milliseconds(0));
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
        return text;
    }

    // Another application copies what `shellSource` prints; false when it could not.
    bool copied(const std::string& shellSource) const {
        return session_.run({"sh", "-c", shellSource + " | wl-copy"}).has_value();
    }

    // Polls until another application pastes `text` (nothing: finds no text).
    bool paste(const std::optional<std::string>& text, const std::string& type = kUtf8) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pasted(type) == text) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ADD_FAILURE() << "pasted " << testing::PrintToString(pasted(type)) << " for " << type;
        return false;
    }

private:
    const Session& session_;
};

}  // namespace kestrim::test
