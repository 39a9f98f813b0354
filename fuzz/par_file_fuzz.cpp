// The parameter-file loader on any text: it either returns settings or throws the program's error.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/loader.hpp"
#include "support/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    gm::load_settings(gm::LineSource::from_text("par.dat", text));
  } catch (const gm::Error&) {
  }
  return 0;
}
