#pragma once
// The temporary files of the output files being written, by name, so that a run interrupted by
// SIGINT, SIGTERM or SIGHUP removes them before it ends instead of leaving a full-size temporary
// file behind. The first registration installs the handler: it unlinks every live name
// (async-signal safe: fixed slots, no allocation, no lock) and raises the signal again with its
// default action, so the exit status still tells the shell which signal ended the run. A signal
// that the run was started with ignored (SIGHUP under nohup) stays ignored.

#include <string>

namespace gm {

// Records a temporary file's name; returns false when every slot is taken (the file is then not
// removed on a signal, which only a program holding dozens of open outputs could meet).
bool register_temp(const std::string& path);
// Forgets the name (after the file was renamed into place or removed).
void unregister_temp(const std::string& path);
// Number of names registered now (for tests).
int live_temps();

}  // namespace gm
