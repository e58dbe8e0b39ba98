#include "core/look_ahead_source.h"

namespace kestrim {

// macOS cannot copy what waits in a pipe without taking it (it has no
// tee(2)), so a pipe is read the plain way, a byte at a time.
std::unique_ptr<Peeker> makePipePeeker(int) { return nullptr; }

}  // namespace kestrim
