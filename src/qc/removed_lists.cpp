#include "qc/removed_lists.hpp"

namespace gm {

void removed_markers_text(const QcResults&, std::string&) {}

void removed_animals_text(const QcResults&, std::string&) {}

}  // namespace gm
