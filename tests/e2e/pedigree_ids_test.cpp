// Pedigrees and IDs as users keep them: the inputs that used to give wrong relationships with exit
// status 0 (two genotyped animals taken as one, an unknown-parent code taken as an animal, a
// header taken as an animal, ...) either stop the run or warn, naming the fault, and a warning
// stops the run under --strict. The example's 60 animals, a .fam of six families that use the
// same animal IDs, and a five-line comma-separated pedigree.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.hpp"

namespace gm::e2e {
namespace {

std::string example(const std::string& name) {
  return read_file(test_data("../../examples/" + name));
}

void copy_examples(const Workdir& dir, const std::vector<std::string>& names) {
  for (const std::string& name : names) dir.write(name, example(name));
}

// The example's text genotypes with its new-ID pedigree (par.dat blends A11 into G).
void text_example(const Workdir& dir) {
  copy_examples(dir, {"par.dat", "id.dat", "marker.dat", "map.dat", "pedigree.dat", "idbase.dat",
                      "mapbase.dat"});
}

// The example's .bed with its pedigree in original IDs and H-inverse (par-single-step.dat).
void bed_example(const Workdir& dir) {
  copy_examples(
      dir, {"par-single-step.dat", "pedigree-ids.dat", "marker.bed", "marker.bim", "marker.fam"});
}

// The .bed's .fam rewritten as six families of ten animals, each family with animal IDs 1 to 10.
void six_families(const Workdir& dir) {
  bed_example(dir);
  std::istringstream in(example("marker.fam"));
  std::string fam;
  int k = 0;
  for (std::string line; std::getline(in, line); ++k) {
    fam += "FAM" + std::to_string(k / 10) + " " + std::to_string(k % 10 + 1) + " 0 0 0 -9\n";
  }
  dir.write("marker.fam", fam);
}

// The first line names the columns; an empty field and 0 and NA are unknown parents.
const char* const kSheet =
    "animal,sire,dam\n"
    "ANIM000016,,\n"
    "ANIM000017,0,\n"
    "ANIM000018,ANIM000016,ANIM000017\n"
    "ANIM000019,ANIM000018,NA\n";

void sheet_pedigree(const Workdir& dir, const std::string& header) {
  bed_example(dir);
  dir.write("ped.csv", kSheet);
  std::string par = example("par-single-step.dat");
  par.replace(par.find("pedigree-ids.dat"), 16, "ped.csv");
  par.replace(par.find("$UNKNOWN_PARENT\nNA\n"), 19, "$UNKNOWN_PARENT\n0 NA\n");
  par.replace(par.find("$OUT_HINVERSE\n1\n"), 16, header);
  dir.write("par-single-step.dat", par);
}

// The ID file gives the example's second marker line the new ID of its first.
void one_new_id_for_two(const Workdir& dir) {
  text_example(dir);
  std::string ids = example("id.dat");
  ids.replace(ids.find("ANIM000017 1017"), 15, "ANIM000017 1016");
  dir.write("id.dat", ids);
}

struct Case {
  const char* name;
  std::function<void(const Workdir&)> prepare;
  std::string args;  // before --strict; the parameter file last
  int status;        // without --strict (with it: 1 where the text is a warning)
  bool warning;      // the text is a warning (so --strict stops the run)
  std::string text;  // in the log
  std::string file = {}, file_text = {};  // a file of the run without --strict, and text in it
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"one new ID for two marker lines, pedigree read", one_new_id_for_two, "par.dat", 1, false,
       "lines 1 and 2 of marker.dat: animals 'ANIM000016' and 'ANIM000017' have one new ID, 1016, "
       "so the pedigree sees one animal with two rows of G"},
      {"one new ID for two marker lines, no pedigree", one_new_id_for_two,
       "--set PROP_A_to_G=0 par.dat", 0, true,
       "have one new ID, 1016: G has two rows of one animal"},
      {"families that share animal IDs, pedigree by animal ID", six_families,
       "--set PEDIGREEFILE=pedigree-ids.dat par-single-step.dat", 1, false,
       "lines 1 and 11 of marker.fam: families 'FAM0' and 'FAM1' both have an animal '1', and "
       "the pedigree file pedigree-ids.dat names animals by animal ID alone"},
      {"families that share animal IDs, the .fam as the pedigree", six_families,
       "--set PEDIGREE_IDS=0 --set PEDIGREE_FAM=1 --set PEDIGREEFILE=marker.fam --set "
       "OUT_HINVERSE=0 "
       "--set OUT_IDS=1 "
       "--set OUT_AMATRIX11=1 --set AMATRIXFILE11=a11.txt par-single-step.dat",
       0, false, "number of animal in pedigree file                                     60",
       "pedigree_map.txt", "FAM5_10 60 1\n"},
      {"families that share animal IDs, named in the files", six_families,
       "--set PEDIGREE_IDS=0 --set PROP_A_to_G=0 --set AGSCALE=0 --set OUT_HINVERSE=0 "
       "--set OUT_IDS=1 --set OUT_GMATRIX=1 --set GMATRIXFILE=g.txt par-single-step.dat",
       0, false, "", "g.txt", " FAM0_1                FAM1_1 "},
      {"an unknown-parent code not declared",
       [](const Workdir& d) {
         bed_example(d);
         std::string par = example("par-single-step.dat");
         par.replace(par.find("$UNKNOWN_PARENT\nNA\n"), 19, "");
         d.write("par-single-step.dat", par);
       },
       "par-single-step.dat", 0, true,
       "pedigree-ids.dat: parent 'NA' has no line of its own and is the sire or dam of 23 "
       "animals; it looks like an unknown-parent code but is taken as an animal"},
      {"a sire that is also the dam",
       [](const Workdir& d) {
         text_example(d);
         d.write("pedigree.dat", example("pedigree.dat") + "9001 1001 1001\n9002,1002,1002\n");
       },
       "par.dat", 0, true,
       "pedigree.dat: 2 animals have one animal as both sire and dam, on lines 76 ('1001'), 77 "
       "('1002'): each is taken as the offspring of self-fertilisation, with an inbreeding of 0.5 "
       "or more; right for selfed plants"},
      {"a header line in original IDs", [](const Workdir& d) { sheet_pedigree(d, ""); },
       "par-single-step.dat", 0, true,
       "line 1 of ped.csv ('animal' 'sire' 'dam') looks like a header naming the columns"},
      {"a header line given, empty fields and two unknown codes; animals outside named",
       [](const Workdir& d) { sheet_pedigree(d, "$PEDIGREE_HEADER\n1\n"); }, "par-single-step.dat",
       0, true,
       "not in the pedigree file ped.csv: 'ANIM000020' (new ID 5), 'ANIM000021' (new ID 6)",
       "pedigree_map.txt",
       "id number genotyped\nANIM000016 1 1\nANIM000017 2 1\nANIM000018 3 1\nANIM000019 4 1\n"},
      {"animals outside the pedigree listed in a file",
       [](const Workdir& d) { sheet_pedigree(d, "$PEDIGREE_HEADER\n1\n"); },
       "--set NOTINPEDIGREEFILE=nip.txt par-single-step.dat", 0, true, "and 36 more\n", "nip.txt",
       "id new_id\nANIM000020 5\nANIM000021 6\n"},
      {"the list of animals outside the pedigree in a run without it", text_example,
       "--set NOTINPEDIGREEFILE=nip.txt --set PROP_A_to_G=0 par.dat", 1, false,
       "\"$NOTINPEDIGREEFILE\" lists the genotyped animals outside the pedigree, and this run "
       "reads no pedigree"},
      {"a header line in new IDs",
       [](const Workdir& d) {
         text_example(d);
         d.write("pedigree.dat", "animal sire dam\n" + example("pedigree.dat"));
       },
       "par.dat", 1, false,
       "line 1 of pedigree.dat: the animal ID 'animal' is not an integer; if the first line "
       "names the columns, set \"$PEDIGREE_HEADER\" 1 to pass it over"},
      {"H-inverse names the animals outside the pedigree",
       [](const Workdir& d) { sheet_pedigree(d, "$PEDIGREE_HEADER\n1\n$OUT_HINVERSE\n1\n"); },
       "par-single-step.dat", 1, false,
       "56 genotyped animals have none: 'ANIM000020' (new ID 5), 'ANIM000021' (new ID 6), "},
      {"the missing-genotype code is the heterozygote's",
       [](const Workdir& d) {
         text_example(d);
         // The example's missing genotypes written as 1, the code of the heterozygote.
         std::string markers = example("marker.dat");
         for (std::size_t k = 0; k + 1 < markers.size(); ++k) {
           const bool alone =
               k + 2 == markers.size() || markers[k + 2] == ' ' || markers[k + 2] == '\n';
           if (markers[k] == ' ' && markers[k + 1] == '9' && alone) markers[k + 1] = '1';
         }
         d.write("marker.dat", markers);
       },
       "--set MISSGENOTYPE=1 par.dat", 0, true,
       "\"$MISSGENOTYPE\" 1 is the code of the heterozygote (\"$A1A1CODE\" + 1): every such "
       "genotype is read as missing"},
  };
  return all;
}

TEST(PedigreeIds, FaultsOfIdsAndPedigreesAreNamed) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Workdir dir;
    c.prepare(dir);
    const RunResult r = dir.run(c.args);
    EXPECT_EQ(r.exit_code, c.status) << r.log << r.err;
    EXPECT_NE(r.log.find(c.text), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find(" warning: ") != std::string::npos, c.warning) << r.log;
    if (!c.file.empty()) {
      ASSERT_TRUE(dir.exists(c.file)) << c.file;
      EXPECT_NE(dir.read(c.file).find(c.file_text), std::string::npos) << dir.read(c.file);
    }
    Workdir strict;
    c.prepare(strict);
    const RunResult s = strict.run("--strict " + c.args);
    EXPECT_EQ(s.exit_code, c.warning ? 1 : c.status) << s.log << s.err;
    EXPECT_NE((s.log + s.err).find(c.warning ? "--strict: a warning stops the run" : c.text),
              std::string::npos)
        << s.log << s.err;
  }
}

// The .fam pedigree of six families of unrelated animals: sixty animals, each its own; A11 is the
// identity, where the animal ID alone made FAM0/1 and FAM1/1 one animal.
TEST(PedigreeIds, FamiliesThatShareAnimalIdsHoldAnimalsOfTheirOwn) {
  Workdir dir;
  six_families(dir);
  const RunResult r = dir.run(
      "--set PEDIGREE_IDS=0 --set PEDIGREE_FAM=1 --set PEDIGREEFILE=marker.fam "
      "--set OUT_HINVERSE=0 "
      "--set OUT_AMATRIX11=1 --set AMATRIXFILE11=a11.txt par-single-step.dat");
  ASSERT_EQ(r.exit_code, 0) << r.log << r.err;
  std::istringstream a11(dir.read("a11.txt"));
  int row = 0;
  for (std::string line; std::getline(a11, line); ++row) {
    for (int col = 0; col < 60; ++col) {
      EXPECT_EQ(line.substr(6 * col, 6), col == row ? " 1.000" : " 0.000") << row << "," << col;
    }
  }
  EXPECT_EQ(row, 60);
}

// Two families that use the same animal IDs, each with parents of its own: an inbred animal
// (FAM0 5, of full sibs) and a selfed one (FAM1 4). The A file, named by the .fam's animals, is
// A by the tabular method on the pedigree keyed by family and animal ID, computed here.
TEST(PedigreeIds, FamPedigreeOfFamiliesThatShareIdsIsTheTabularA) {
  const char* const kFam =
      "FAM0 1 0 0 1 -9\nFAM0 2 0 0 2 -9\nFAM0 3 1 2 1 -9\nFAM0 4 1 2 2 -9\nFAM0 5 3 4 1 -9\n"
      "FAM1 1 0 0 1 -9\nFAM1 2 0 0 2 -9\nFAM1 3 1 2 1 -9\nFAM1 4 3 3 1 -9\nFAM1 5 4 2 2 -9\n";
  Workdir dir;
  six_families(dir);
  dir.write("ped.fam", kFam);
  const RunResult r = dir.run(
      "--set PEDIGREE_IDS=0 --set PEDIGREE_FAM=1 --set PEDIGREEFILE=ped.fam --set OUT_HINVERSE=0 "
      "--set OUT_AMATRIX=1 --set AMATRIXFILE=a.txt --set A_TRIANGULAR=1 --set OUT_IDS=1 "
      "par-single-step.dat");
  ASSERT_EQ(r.exit_code, 0) << r.log << r.err;
  // The tabular method over the lines, which list parents first.
  std::vector<std::string> names;
  std::map<std::string, std::size_t> place;
  std::vector<std::vector<long double>> a;
  std::istringstream in(kFam);
  for (std::string family, iid, father, mother, sex, phenotype;
       in >> family >> iid >> father >> mother >> sex >> phenotype;) {
    const std::size_t i = names.size();
    const auto parent = [&](const std::string& id) {
      return id == "0" ? -1 : static_cast<long>(place.at(family + "_" + id));
    };
    const long s = parent(father), d = parent(mother);
    names.push_back(family + "_" + iid);
    place[names.back()] = i;
    for (auto& row : a) row.push_back(0.0L);
    a.emplace_back(i + 1, 0.0L);
    for (std::size_t j = 0; j < i; ++j) {
      const long double v = (s >= 0 ? 0.5L * a[s][j] : 0.0L) + (d >= 0 ? 0.5L * a[d][j] : 0.0L);
      a[i][j] = a[j][i] = v;
    }
    a[i][i] = 1.0L + (s >= 0 && d >= 0 ? 0.5L * a[s][d] : 0.0L);
  }
  EXPECT_EQ(a[place.at("FAM0_5")][place.at("FAM0_5")], 1.25L);
  EXPECT_EQ(a[place.at("FAM1_4")][place.at("FAM1_4")], 1.5L);
  const std::vector<std::string> t = tokens(dir.read("a.txt"));
  ASSERT_EQ(t.size(), 3 * names.size() * (names.size() + 1) / 2);
  for (std::size_t k = 0; k < t.size(); k += 3) {
    const long double want = a[place.at(t[k])][place.at(t[k + 1])];
    EXPECT_NEAR(std::stod(t[k + 2]), static_cast<double>(want), 1e-14) << t[k] << " " << t[k + 1];
  }
}

}  // namespace
}  // namespace gm::e2e
