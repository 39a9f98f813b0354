// The PLINK .bed source: the 2-bit codes as literal bytes (so the bit order is checked, not
// restated), blocks of markers of every size, unused animals, and every malformed file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../test_names.hpp"
#include "input/animal_ids.hpp"
#include "input/genotype_reader.hpp"
#include "input/genotype_source.hpp"
#include "input/map_files.hpp"
#include "input_fixture.hpp"
#include "linalg/threads.hpp"

namespace gm {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

constexpr std::int8_t kMiss = GenotypeStore::kMissingCode;

// 5 animals, 3 markers: ceil(5/4) = 2 bytes per marker, the first animal in the lowest bits.
//   marker 1: 0xE4 = 11 10 01 00 -> animals 1-4: 0, missing, 1, 2; 0x03 -> animal 5: 2
//   marker 2: 0x1B = 00 01 10 11 -> 2, 1, missing, 0;               0x00 -> 0
//   marker 3: 0xAA = 10 10 10 10 -> 1, 1, 1, 1;                     0x02 -> 1
const std::string kBed = std::string("\x6c\x1b\x01\xE4\x03\x1B\x00\xAA\x02", 9);
const std::string kBim = "1 rs1 0 100 A G\n1 rs2 0 200 C T\n2\trs3\t0\t300\tA\tC\n";
const std::string kFam =
    "F a1 0 0 1 -9\nF a2 0 0 2 -9\nF a3 a1 a2 1 -9\nG a4 0 0 0 -9\nG a5 0 0 0 1\n";

// kBed with byte k replaced.
std::string bed_with(std::size_t k, char byte) {
  std::string bed = kBed;
  bed[k] = byte;
  return bed;
}

// The rows of the store, one vector per used animal.
std::vector<std::vector<int>> rows_of(const GenotypeStore& g) {
  std::vector<std::vector<int>> rows;
  for (std::int64_t i = 0; i < g.nanimals; ++i) {
    std::vector<int> r;
    for (std::int32_t l = 0; l < g.nloci0; ++l) {
      const int c = g.class_at(i, l);
      r.push_back(c == GenotypeStore::kPackedMissing ? kMiss : c);
    }
    rows.push_back(r);
  }
  return rows;
}

const char* const kFamIds[] = {"a1", "a2", "a3", "a4", "a5"};

// The animals of kFam with these use codes; animal k gets new ID k + 1.
AnimalIds used(const std::vector<int>& codes) {
  AnimalIds a;
  for (std::size_t k = 0; k < codes.size(); ++k) {
    a.idori.push_back(kFamIds[k]);
    a.idnew.push_back(static_cast<std::int64_t>(k + 1));
    a.idcode.push_back(codes[k]);
    if (codes[k] >= 1) a.idused.push_back(static_cast<std::int64_t>(k + 1));
  }
  a.nanimals0 = a.nanimals0temp = static_cast<std::int64_t>(codes.size());
  return a;
}

GenotypeStore read_bed(const test::TempDir& dir, const AnimalIds& ids, std::int64_t block_bytes) {
  const auto src =
      open_bed_source(dir.path("d.bed"), dir.path("d.bim"), dir.path("d.fam"), block_bytes);
  RowLayout lay;
  lay.datatype = 2;
  return read_genotypes(*src, ids, lay.with_markers(3));
}

class BedBlocks : public ::testing::TestWithParam<std::int64_t> {
 protected:
  void SetUp() override {
    dir.write("d.bed", kBed);
    dir.write("d.bim", kBim);
    dir.write("d.fam", kFam);
  }
  test::TempDir dir;
};

TEST_P(BedBlocks, DecodesEveryCodeOfEveryAnimal) {
  const GenotypeStore g = read_bed(dir, used({1, 1, 1, 1, 1}), GetParam());
  EXPECT_THAT(rows_of(g),
              ElementsAre(ElementsAre(0, 2, 1), ElementsAre(kMiss, 1, 1), ElementsAre(1, kMiss, 1),
                          ElementsAre(2, 0, 1), ElementsAre(2, 0, 1)));
}

TEST_P(BedBlocks, UnusedAnimalsLeaveNoRow) {
  const GenotypeStore g = read_bed(dir, used({1, 0, 1, -9, 1}), GetParam());
  EXPECT_THAT(g.idnum, ElementsAre(1, 3, 5));
  EXPECT_THAT(rows_of(g),
              ElementsAre(ElementsAre(0, 2, 1), ElementsAre(1, kMiss, 1), ElementsAre(2, 0, 1)));
}

// The bits of a record's last byte past the last animal are not genotypes: a .bed that sets them
// gives the same store, with those bits of the packed column clear.
TEST_P(BedBlocks, IgnoresTheBitsPastTheLastAnimal) {
  dir.write("d.bed", bed_with(4, '\xFF'));  // marker 1, animal 5: 11; the padding bits set
  const GenotypeStore g = read_bed(dir, used({1, 1, 1, 1, 1}), GetParam());
  EXPECT_THAT(rows_of(g)[4], ElementsAre(2, 0, 1));
  EXPECT_EQ(g.column(0)[1], 0x02);
  const packed::ClassCounts c = packed::count(g.column(0), g.nanimals);
  EXPECT_EQ(c.two, 2);
  EXPECT_EQ(c.missing, 1);
}

// Each byte of the .bed is hashed once, in every block layout; the .bim and .fam as read.
TEST_P(BedBlocks, GivesTheContentHashOfEachFileRead) {
  const auto src =
      open_bed_source(dir.path("d.bed"), dir.path("d.bim"), dir.path("d.fam"), GetParam());
  RowLayout lay;
  lay.datatype = 2;
  read_genotypes(*src, used({1, 0, 1, 1, 1}), lay.with_markers(3));
  const std::vector<FileDigest> files = src->files_read();
  ASSERT_EQ(files.size(), 3U);
  const std::string texts[] = {kBed, kBim, kFam};
  const std::string names[] = {"d.bed", "d.bim", "d.fam"};
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(files[k].path, dir.path(names[k]));
    EXPECT_EQ(files[k].size, static_cast<std::int64_t>(texts[k].size())) << names[k];
    EXPECT_EQ(files[k].hash, content_hash(texts[k])) << names[k];
  }
}

// One marker per block, two (the last block short), all markers at once.
INSTANTIATE_TEST_SUITE_P(BlockBytes, BedBlocks, ::testing::Values(1, 4, kBedBlockBytes),
                         [](const auto& info) { return "bytes_" + std::to_string(info.param); });

// A larger .bed (animal counts that are not a multiple of 4 or of a cache line of a packed column)
// read with every animal used, with a subset (unused runs at the edges of bytes and at the ends),
// in several blocks and on one and three threads: every genotype lands at its animal and marker.
TEST(BedSource, PacksEveryAnimalSubsetAndThreadCount) {
  for (const std::int64_t n : {1, 3, 4, 257, 301}) {
    const std::int64_t nloci = 13, bytes = (n + 3) / 4;
    std::string bed("\x6c\x1b\x01", 3), bim, fam;
    std::vector<std::vector<int>> want(static_cast<std::size_t>(n));
    std::uint32_t state = 7 + static_cast<std::uint32_t>(n);
    for (std::int64_t l = 0; l < nloci; ++l) {
      for (std::int64_t b = 0; b < bytes; ++b) {
        unsigned byte = 0;
        for (std::int64_t q = 0; q < 4; ++q) {
          state = state * 1103515245U + 12345U;
          const unsigned code = (state >> 16) & 3U;
          const std::int64_t r = 4 * b + q;
          if (r >= n) continue;  // the padding stays 0
          byte |= code << (2 * q);
          static constexpr int kValue[] = {0, kMiss, 1, 2};
          want[static_cast<std::size_t>(r)].push_back(kValue[code]);
        }
        bed.push_back(static_cast<char>(byte));
      }
      bim += "1 m" + std::to_string(l) + " 0 " + std::to_string(l + 1) + " A C\n";
    }
    std::vector<int> all(static_cast<std::size_t>(n), 1), some = all;
    for (std::int64_t r = 0; r < n; ++r) {
      fam += "F a" + std::to_string(r) + " 0 0 0 -9\n";
      if (r % 5 == 1 || r % 7 == 3 || r == n - 1) some[static_cast<std::size_t>(r)] = 0;
    }
    test::TempDir dir;
    dir.write("d.bed", bed);
    dir.write("d.bim", bim);
    dir.write("d.fam", fam);
    for (const std::vector<int>* use : {&all, &some}) {
      AnimalIds ids;
      std::vector<std::vector<int>> rows;
      for (std::int64_t r = 0; r < n; ++r) {
        std::string id = "a";  // appended: "a" + to_string(r) trips a false -Wrestrict of GCC 12
        id += std::to_string(r);
        ids.idori.push_back(id);
        ids.idnew.push_back(r + 1);
        ids.idcode.push_back((*use)[static_cast<std::size_t>(r)]);
        if ((*use)[static_cast<std::size_t>(r)] == 1) {
          ids.idused.push_back(r + 1);
          rows.push_back(want[static_cast<std::size_t>(r)]);
        }
      }
      ids.nanimals0 = ids.nanimals0temp = n;
      for (const int threads : {1, 3}) {
        for (const std::int64_t block : {bytes, 5 * bytes, kBedBlockBytes}) {
          SCOPED_TRACE(std::to_string(n) + " animals, " + std::to_string(rows.size()) + " used, " +
                       std::to_string(threads) + " threads, block " + std::to_string(block));
          set_threads(threads);
          const auto src =
              open_bed_source(dir.path("d.bed"), dir.path("d.bim"), dir.path("d.fam"), block);
          RowLayout lay;
          lay.datatype = 2;
          const GenotypeStore g = read_genotypes(*src, ids, lay.with_markers(nloci));
          ASSERT_EQ(rows_of(g), rows);
          // The bits past the last used animal are clear in every column.
          for (std::int32_t l = 0; l < nloci; ++l) {
            for (std::int64_t i = g.nanimals; i < 4 * g.stride; ++i) {
              ASSERT_EQ(g.class_at(i, l), 0) << "marker " << l << ", past the end " << i;
            }
          }
        }
      }
    }
  }
  set_threads(0);
}

TEST(BedSource, NamesAnimalsByFamIdAndMarkersByBimName) {
  test::TempDir dir;
  dir.write("d.bed", kBed);
  dir.write("d.bim", kBim);
  dir.write("d.fam", kFam);
  const auto src = open_bed_source(dir.path("d.bed"), dir.path("d.bim"), dir.path("d.fam"));
  const SourceAnimals a = src->read_animals();
  EXPECT_THAT(a.idori, ElementsAre("a1", "a2", "a3", "a4", "a5"));
  EXPECT_THAT(a.line, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_THAT(src->marker_names(), ElementsAre("rs1", "rs2", "rs3"));

  // Without an ID file every animal is used, its new ID its position.
  const AnimalIds all = all_animals(*src);
  EXPECT_THAT(all.idused, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_EQ(all.nanimals0, 5);
}

struct BadFiles {
  std::string name;
  std::string bed = kBed;
  std::string bim = kBim;
  std::string fam = kFam;
  std::vector<std::string> message = {};  // parts the message must hold
  ErrorKind kind = ErrorKind::Malformed;
  std::string exact = {};      // the whole message, when given, '@' standing for the folder's path
  std::string directory = {};  // a directory made in place of this file
};

class BedFaults : public ::testing::TestWithParam<BadFiles> {};

TEST_P(BedFaults, StopNamingFileAndLine) {
  const BadFiles& c = GetParam();
  test::TempDir dir;
  if (!c.bed.empty()) dir.write("d.bed", c.bed);
  if (!c.bim.empty()) dir.write("d.bim", c.bim);
  if (!c.fam.empty()) dir.write("d.fam", c.fam);
  if (!c.directory.empty()) {
    std::filesystem::remove(dir.path(c.directory));
    std::filesystem::create_directory(dir.path(c.directory));
  }
  const std::string message = test::error_of(
      [&] { open_bed_source(dir.path("d.bed"), dir.path("d.bim"), dir.path("d.fam")); }, c.kind);
  for (const std::string& part : c.message) EXPECT_THAT(message, HasSubstr(part));
  if (!c.exact.empty()) {
    std::string expected = c.exact;
    expected.replace(expected.find('@'), 1, dir.path(""));
    EXPECT_EQ(message, expected);
  }
}

const BadFiles kBadFiles[] = {
    {.name = "wrong magic bytes",
     .bed = bed_with(1, '\x1c'),
     .message = {"d.bed: not a PLINK .bed file", "0x6c 0x1b 0x01"}},
    {.name = "text file as bed", .bed = "1 2 0\n", .message = {"d.bed: not a PLINK .bed"}},
    {.name = "sample major",
     .bed = bed_with(2, '\x00'),
     .message = {"d.bed:", "sample-major", "SNP-major"}},
    {.name = "one byte short",
     .bed = kBed.substr(0, 8),
     .message = {"d.bed: the file has 8 bytes, 9 expected", "3 markers of", "d.bim", "5 animals of",
                 "d.fam"}},
    // 9 animals take 3 bytes per marker (6 would still fit in 2).
    {.name = "fam of other animals",
     .fam = kFam + "G a6 0 0 0 1\nG a7 0 0 0 1\nG a8 0 0 0 1\nG a9 0 0 0 1\n",
     .message = {"the file has 9 bytes, 12 expected", "9 animals"}},
    {.name = "bim line of 5 columns",
     .bim = "1 rs1 0 100 A G\n1 rs2 0 200 C\n1 rs3 0 300 A C\n",
     .message = {"line 2 of", "d.bim", "5 columns found, 6 expected"}},
    {.name = "fam line of 7 columns",
     .fam = "F a1 0 0 1 -9 x\n",
     .message = {"line 1 of", "d.fam", "7 columns found, 6 expected"}},
    {.name = "missing bim", .bim = "", .message = {"d.bim"}, .kind = ErrorKind::Io},
    {.name = "missing fam", .fam = "", .message = {"d.fam"}, .kind = ErrorKind::Io},
    {.name = "missing bed", .bed = "", .message = {"d.bed"}, .kind = ErrorKind::Io},
    // A name on two lines is found before the sizes are compared.
    {.name = "fam repeats family and animal",
     .fam = kFam + "F a2 0 0 1 -9\n",
     .exact = "line 6 of @d.fam: animal 'a2' of family 'F' is also on line 2; each genotyped "
              "animal must have one line"},
    {.name = "bim repeats marker",
     .bim = "1 rs1 0 100 A G\n1 rs2 0 200 C T\n2 rs1 0 300 A C\n",
     .exact = "line 3 of @d.bim: marker 'rs1' is also on line 1; each marker must have a name of "
              "its own"},
    {.name = "bed directory",
     .kind = ErrorKind::Io,
     .exact = "cannot read file @d.bed: Is a directory",
     .directory = "d.bed"},
    {.name = "bim directory",
     .kind = ErrorKind::Io,
     .exact = "cannot read file @d.bim: Is a directory",
     .directory = "d.bim"},
    {.name = "fam directory",
     .kind = ErrorKind::Io,
     .exact = "cannot read file @d.fam: Is a directory",
     .directory = "d.fam"},
};

INSTANTIATE_TEST_SUITE_P(Files, BedFaults, ::testing::ValuesIn(kBadFiles),
                         testing_support::NameBy<&BadFiles::name>());

// PLINK tells animals apart by family and animal ID: one animal ID in two families is two animals.
TEST(BedSource, AnimalIdInTwoFamiliesIsTwoAnimals) {
  test::TempDir dir;
  dir.write("d.bed", kBed);
  dir.write("d.bim", kBim);
  dir.write("d.fam", "F a1 0 0 1 -9\nG a1 0 0 2 -9\nF a3 0 0 1 -9\nF a4 0 0 0 -9\nF a5 0 0 0 1\n");
  const auto src = open_bed_source(dir.path("d.bed"), dir.path("d.bim"), dir.path("d.fam"));
  EXPECT_THAT(src->read_animals().family, ElementsAre("F", "G", "F", "F", "F"));
  EXPECT_EQ(src->animals_file(), dir.path("d.fam"));
}

TEST(MapOfMarkers, WithoutMapEveryMarkerCountsOnce) {
  const MapTable m = map_of_markers({"rs1", "rs2"}, nullptr, "d.bim", "map.dat");
  EXPECT_THAT(m.mkname, ElementsAre("rs1", "rs2"));
  EXPECT_THAT(m.mapcode, ElementsAre(1, 1));
  EXPECT_THAT(m.wt0, ElementsAre(1.0, 1.0));
}

TEST(MapOfMarkers, MapLinesFollowTheBimOrderByName) {
  MapTable map;
  map.mkname = {"rs3", "rs1", "rs2", "rs1"};  // another order; a repeated name keeps its first line
  map.mapcode = {1, 0, 1, 1};
  map.wt0 = {0.5, 2.0, 3.0, 9.0};
  const MapTable m = map_of_markers({"rs1", "rs2", "rs3"}, &map, "d.bim", "map.dat");
  EXPECT_THAT(m.mkname, ElementsAre("rs1", "rs2", "rs3"));
  EXPECT_THAT(m.mapcode, ElementsAre(0, 1, 1));
  EXPECT_THAT(m.wt0, ElementsAre(2.0, 3.0, 0.5));
}

TEST(MapOfMarkers, BimMarkerWithoutMapLineStops) {
  MapTable map;
  map.mkname = {"rs1"};
  map.mapcode = {1};
  map.wt0 = {1.0};
  const std::string message = test::error_of(
      [&] {
        map_of_markers({"rs1", "rs2"}, &map, "d.bim", "map.dat");
      },
      ErrorKind::Inconsistent);
  EXPECT_THAT(message,
              HasSubstr("line 2 of d.bim: marker rs2 has no line in the map file map.dat"));
}

}  // namespace
}  // namespace gm
