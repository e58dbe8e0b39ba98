#pragma once

#include <string>
#include <string_view>

namespace kestrim::test {

enum class InputKind { Pipe, SocketPair, RegularFile, Terminal };

// Makes a write to a child that has already ended fail with EPIPE, which the
// writers report, instead of ending the whole test process with SIGPIPE.
void ignoreBrokenPipes();

// A pipe whose ends no child inherits.
void makeCloseOnExecPipe(int fds[2]);

const char* describe(InputKind kind);

// Something a reader reads and a test writes, of one kind of file. For a
// regular file the two ends are two opens of one unlinked file, so writing
// (appending) leaves the reader's offset alone; a terminal is a pseudo
// terminal in raw mode, read at its slave end.
class InputChannel {
public:
    explicit InputChannel(InputKind kind);
    ~InputChannel();
    InputChannel(const InputChannel&) = delete;
    InputChannel& operator=(const InputChannel&) = delete;

    InputKind kind() const { return kind_; }
    int readerEnd() const { return reader_; }
    int writerEnd() const { return writer_; }

    // Writes all of `bytes`; false when the channel refuses them.
    bool write(std::string_view bytes);
    // The end of input for a pipe or socket; a file or terminal has none.
    void closeWriter();
    // Closes this process's hold on the reader's end (a child keeps its copy).
    void closeReader();
    // Bytes waiting to be read at the reader's end, taken without waiting.
    // Only once nobody else reads it: it makes the reader's end non-blocking.
    std::string unread();

private:
    InputKind kind_;
    int reader_ = -1;
    int writer_ = -1;
};

}  // namespace kestrim::test
