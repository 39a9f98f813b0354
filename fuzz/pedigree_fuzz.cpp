// The pedigree reader on any text: it either returns a pedigree or throws the program's error.

#include <cstddef>
#include <cstdint>
#include <string>

#include "pedigree/pedigree.hpp"
#include "support/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const gm::Pedigree ped = gm::read_pedigree(gm::LineSource::from_text("pedigree.dat", text));
    if (ped.animal.size() != ped.sire.size() || ped.animal.size() != ped.dam.size()) {
      __builtin_trap();
    }
  } catch (const gm::Error&) {
  }
  return 0;
}
