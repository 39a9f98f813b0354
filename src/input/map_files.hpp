#pragma once
// The map file (always), the base-population ID file (frequency method 10) and the user
// allele-frequency file (frequency method 11).

#include <cstdint>
#include <string>
#include <vector>

#include "support/content_hash.hpp"

namespace gm {

struct MapTable {
  std::vector<std::string> mkname;    // marker names
  std::vector<std::int32_t> mapcode;  // 0 excludes the marker
  std::vector<double> wt0;            // marker weights
  // The line of the map file of each marker (read_map; the report names a marker by it, as a
  // map file gives no position); empty for a map of a source's markers (map_of_markers).
  std::vector<std::int32_t> line;
  std::int32_t nloci0() const { return static_cast<std::int32_t>(mkname.size()); }
};

struct UserFreqs {
  std::vector<std::string> mkbase;  // marker names
  std::vector<double> freqbase;     // frequency of the allele of the larger homozygote code
  std::int64_t mbase() const { return static_cast<std::int64_t>(mkbase.size()); }
};

// Each reader gives, when asked (digest), the file's size and content hash as it read it.
MapTable read_map(const std::string& path, FileDigest* digest = nullptr);
// The map of the markers a genotype source names (the .bim of data type 4), in the source's order.
// Without a map file (map == nullptr) every marker is used with weight 1; with one, each marker
// takes the first map line of its name, and a marker without a line is an Inconsistent error
// naming it. markers_file names the source of the names, mapfile the map, in messages.
MapTable map_of_markers(const std::vector<std::string>& names, const MapTable* map,
                        const std::string& markers_file, const std::string& mapfile);
std::vector<std::int64_t> read_base_ids(const std::string& path,
                                        FileDigest* digest = nullptr);  // idbase
UserFreqs read_user_freqs(const std::string& path, FileDigest* digest = nullptr);

}  // namespace gm
