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
        agentCommand = sway.agentCommand(KESTRIM_AGENT);
        agent = std::make_unique<AgentProcess>(agentCommand, sway.agentOptions());
        ASSERT_TRUE(agent->skipAnnouncements());
    }

    void send(std::initializer_list<std::string_view> lines) {
        for (auto line : lines) agent->writeLine(line);
    }

    SwaySession sway;
    std::string agentCommand;  // starts another agent on the session
    std::unique_ptr<AgentProcess> agent;
};

}  // namespace kestrim::test
