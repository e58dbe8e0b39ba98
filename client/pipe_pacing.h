#pragma once

namespace kestrim::client {

// Shrinks the pipe to the agent's standard input to one page, where the
// system allows it (Linux): such a pipe polls writable only once the agent
// has read every byte in it, which tells the writer that the agent has
// started on its last line, and keeps at most one page of commands where no
// one can take them back. Elsewhere the pipe keeps its size and the client
// runs that much further ahead of the agent.
void holdOnePage(int pipeWriteEnd);

}  // namespace kestrim::client
