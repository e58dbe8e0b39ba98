#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrim::test {

// Starts `argv` (its first word a path) with standard input from /dev/null
// and standard output and error into `output` and `errors`, or /dev/null
// where they are -1. Returns its process id.
pid_t spawnQuietly(std::vector<std::string> argv, int output = -1, int errors = -1);

}  // namespace kestrim::test
