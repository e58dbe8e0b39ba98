// The agent's version, for whoever asks the file rather than the process:
// the agent reads no arguments and its protocol names no version, so
// `kestrim --version` and `kestrim info` find this mark in the executable (as
// what(1) does).
[[gnu::used]] static const char kVersionMark[] = "@(#)kestrim-agent " KESTRIM_VERSION;
