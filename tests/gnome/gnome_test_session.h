#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "core/base64.h"
#include "tests/gnome/gnome_session.h"
#include "tests/support/agent_process.h"

namespace kestrim::test {

inline std::string typeCommand(std::string_view utf8) { return "T|" + base64::encode(utf8); }

// A headless mutter and the agent on it, as a client of its own.
class GnomeTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent = std::make_unique<AgentProcess>(session.agentCommand(KESTRIM_AGENT));
        ASSERT_TRUE(agent->skipAnnouncements());
    }

    void send(std::initializer_list<std::string_view> lines) {
        for (auto line : lines) agent->writeLine(line);
    }

    GnomeSession session;
    std::unique_ptr<AgentProcess> agent;
};

// The tests' GTK window, started in the session; `colour` (RRGGBB) paints it.
inline std::unique_ptr<SessionClient> startRecorder(const GnomeSession& session, const std::string& colour = "") {
    std::vector<std::string> argv{"/usr/bin/python3", KESTRIM_GTK_RECORDER};
    if (!colour.empty()) argv.push_back(colour);
    auto recorder = session.start(argv);
    auto line = recorder->nextLine(std::chrono::seconds(20));
    EXPECT_EQ(line, "ready 1280 720");
    return recorder;
}

// A terminal of the session running cat, its lines in a file: what keys
// type in an application that is not GTK's.
class Terminal {
public:
    explicit Terminal(const GnomeSession& session)
        : output_(session.directory() + "/typed"),
          foot_(session.start({"foot", "--app-id=foot", "sh", "-c", "cat > " + output_})) {}

    // Waits until cat wrote as many bytes as `expected` has beyond what was
    // read before, or stopped writing for a while; returns those bytes.
    std::string take(size_t expected, std::chrono::milliseconds quiet = std::chrono::seconds(10)) {
        std::string content;
        auto lastChange = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - lastChange < quiet) {
            std::ifstream file(output_);
            std::stringstream read;
            read << file.rdbuf();
            if (read.str().size() != content.size()) lastChange = std::chrono::steady_clock::now();
            content = read.str();
            if (content.size() >= consumed_ + expected) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string taken = content.substr(std::min(consumed_, content.size()));
        consumed_ = content.size();
        return taken;
    }

    // Types a line until cat writes it: the terminal is shown and focused.
    // `before` goes first each time.
    bool waitUntilTyping(AgentProcess& agent, const std::string& before = "") {
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (!before.empty()) agent.writeLine(before);
            agent.writeLine(typeCommand("ready\n"));
            if (take(6, std::chrono::seconds(2)).ends_with("ready\n")) return true;
        }
        return false;
    }

    const std::string& output() const { return output_; }

private:
    std::string output_;
    std::unique_ptr<SessionClient> foot_;
    size_t consumed_ = 0;
};

}  // namespace kestrim::test
