#pragma once

namespace kestrim {

// First thing at startup: opens each of descriptors 0, 1 and 2 that the
// parent left closed on /dev/null, so that no connection or file the agent
// opens later takes its number (commands would be read from an X socket, or
// packets written into it). Standard input then reads as ended at once;
// standard output is opened for reading only, so the first packet fails and
// the agent ends as on a parent that is gone; standard error takes what
// libraries print.
void openClosedStandardDescriptors();

}  // namespace kestrim
