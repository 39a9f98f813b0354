#pragma once
// The banner and the echo of the settings and file names.

#include "config/settings.hpp"
#include "support/console.hpp"

namespace gm {

void write_banner(Console& console);
void write_echo(const Settings& s, Console& console);

}  // namespace gm
