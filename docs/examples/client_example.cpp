// Takes one screenshot and types a line, through the client library.
#include <fstream>
#include <iostream>

#include "client/agent_client.h"

using namespace kestrim::client;

int main(int argc, char** argv) {
    AgentOptions options;
    if (argc > 1) options.agentPath = argv[1];
    AgentClient agent(options);
    const Announcement& a = agent.announcement();
    std::cout << "display " << a.displayWidth << "x" << a.displayHeight << "\n";

    agent.send(CommandLine::stream(5, 80, 0.5));
    while (auto packet = agent.nextPacket(std::chrono::seconds(5))) {
        if (auto* text = std::get_if<TextLine>(&*packet); text && text->text == "PERM|SCREEN=0") {
            std::cout << "the screen cannot be captured\n";
            break;
        }
        if (auto* frame = std::get_if<VideoFrame>(&*packet)) {
            std::ofstream("example.jpg", std::ios::binary)
                .write(reinterpret_cast<const char*>(frame->jpeg.data()), frame->jpeg.size());
            std::cout << "frame " << frame->width << "x" << frame->height << "\n";
            break;
        }
    }
    agent.send(CommandLine::stream(0, 80, 0.5));
    agent.send(CommandLine::type("hello from kestrim\n"));
    agent.send(CommandLine::clipboardGet());
    std::cout << "clipboard reply " << agent.nextText(std::chrono::seconds(5)).value_or("none") << "\n";
    return agent.finish().value_or(1);
}
