#pragma once
// A genotype source: the file that holds the animals' genotypes. It gives the animals' marker-file
// IDs (first pass), the marker names it knows, and fills the genotype store with the rows of the
// used animals (second pass). The driver sees only this interface, so every file layout is one
// source.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "config/genotype_layout.hpp"
#include "input/genotype_store.hpp"
#include "support/content_hash.hpp"

namespace gm {

struct AnimalIds;

// The animals of a source in its order: their marker-file IDs and, for messages, the line of the
// source that holds each.
struct SourceAnimals {
  std::vector<std::string> idori;
  std::vector<long> line;
  std::vector<std::string> family;  // family IDs, when the source has them (a .fam); else empty
};

// Where the markers of a source are on the genome, as its file writes them (the chromosome and
// base-pair position columns of a .bim), in the source's order; both empty when the source does not
// say (text genotypes: their map file gives no position).
struct MarkerPositions {
  std::vector<std::string> chromosome;
  std::vector<std::string> position;
};

class GenotypeSource {
 public:
  virtual ~GenotypeSource() = default;
  // The file named in messages.
  virtual const std::string& name() const = 0;
  // The file whose lines list the animals (SourceAnimals::line): the marker file itself, or the
  // .fam of a .bed.
  virtual const std::string& animals_file() const { return name(); }
  // The animals' IDs, in source order.
  virtual SourceAnimals read_animals() = 0;
  // The marker names the source holds, in its order; empty when only the map file names them.
  virtual std::vector<std::string> marker_names() const { return {}; }
  // Where those markers are, when the source says.
  virtual MarkerPositions marker_positions() const { return {}; }
  // Fills rows 0.. of store (already sized by read_genotypes) with the used animals, in source
  // order. Every bad value is a Malformed error naming the file, the line, the animal and the
  // marker.
  virtual void fill(const AnimalIds& ids, const RowLayout& lay, GenotypeStore& store) = 0;
  // The files the source read (the marker file; the .bed, .bim and .fam), each with its size
  // and the content hash of the bytes read, hashed as they were read. After fill().
  virtual std::vector<FileDigest> files_read() const = 0;
};

// The marker file as text (delimited or fixed-width layout); opening it checks that it exists and
// is a regular file, since its lines are read again by position. Its genotypes are read on the
// program's threads in blocks of whole lines of about block_bytes.
inline constexpr std::int64_t kTextBlockBytes = std::int64_t{1} << 20;
std::unique_ptr<GenotypeSource> open_text_source(const std::string& path,
                                                 std::int64_t block_bytes = kTextBlockBytes);

// A SNP-major PLINK .bed with its .bim (markers) and .fam (animals). Opening checks that the three
// are regular files, reads the .bim and the .fam (a marker name, or a family and animal ID, on two
// lines is an error naming both) and checks the .bed's magic bytes and size, so a bad file stops
// the run before any genotype is read. Its genotype values are copies of the second .bim allele (0,
// 1, 2). The genotypes are read in blocks of markers of about block_bytes.
inline constexpr std::int64_t kBedBlockBytes = std::int64_t{8} << 20;
std::unique_ptr<GenotypeSource> open_bed_source(const std::string& bed, const std::string& bim,
                                                const std::string& fam,
                                                std::int64_t block_bytes = kBedBlockBytes);

}  // namespace gm
