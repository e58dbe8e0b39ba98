#pragma once

namespace kestrim::tool::web {

// Raises this process's soft limit of open descriptors to its hard limit, so
// that a burst of connections finds room (the soft limit is often 1,024
// where the hard one is far higher). Nothing changes where it cannot.
void raiseDescriptorLimit();

}  // namespace kestrim::tool::web
