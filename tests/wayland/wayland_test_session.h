#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/agent_process.h"
#include "tests/wayland/sway_session.h"

namespace kestrim::test {

// A headless sway and the agent on it, as a client of its own.
class WaylandTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent = std::make_unique<AgentProcess>(sway.agentCommand(KESTRIM_AGENT), sway.agentOptions());
        ASSERT_TRUE(agent->skipAnnouncements());
    }

    void send(std::initializer_list<std::string_view> lines) {
        for (auto line : lines) agent->writeLine(line);
    }

    SwaySession sway;
    std::unique_ptr<AgentProcess> agent;
};

}  // namespace kestrim::test
