#pragma once
// The banner, the echo of the settings and file names, and the check of the settings that can
// only produce garbage.

#include "config/settings.hpp"
#include "textio/console.hpp"

namespace gm {

void write_banner(Console& console);
// Writes the echo, then sets misscoder from misscodei.
void write_echo(Settings& s, Console& console);
// Throws a Settings error naming the keyword and the accepted values.
void check_settings(const Settings& s);

}  // namespace gm
