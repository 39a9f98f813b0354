// The pedigree from the PLINK .fam of the genotypes ("$PEDIGREE_FAM" 1): the same files as the
// same pedigree written as a plain pedigree file in original IDs ("$PEDIGREE_IDS" 1).

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "harness.hpp"

namespace gm::e2e {
namespace {

const std::vector<std::string> kOutputs = {"gmatrix.txt", "amatrix.txt", "amatrix11.txt",
                                           "pedigree_map.txt"};

// The simulated .bed data set with the sire and dam of each genotyped animal written into the
// .fam's father and mother columns, under the original IDs (the ID file's for the genotyped
// animals, "P<new ID>" for the others), and the same lines as a plain pedigree in plain.ped.
void prepare(const Workdir& dir, const std::string& numbers) {
  dir.simulate(
      "--animals 14 --markers 80 --generations 3 --seed 9 --unknown-parent 0.2 --plink "
      "--set OUT_IGMATRIX=0 --set CAL_DET=0");
  std::map<std::string, std::string> name{{"0", "0"}};
  std::istringstream ids(dir.read("id.dat"));
  for (std::string id, number, use; ids >> id >> number >> use;) name[number] = id;
  std::map<std::string, std::pair<std::string, std::string>> parents;
  std::istringstream ped(dir.read("pedigree.dat"));
  for (std::string animal, sire, dam; ped >> animal >> sire >> dam;) {
    for (const std::string* n : {&animal, &sire, &dam}) name.emplace(*n, "P" + *n);
    parents[name[animal]] = {name[sire], name[dam]};
  }
  std::istringstream fam_in(dir.read("marker.fam"));
  std::string fam, plain;
  for (std::string family, iid, father, mother, sex, phenotype;
       fam_in >> family >> iid >> father >> mother >> sex >> phenotype;) {
    const auto& [sire, dam] = parents.at(iid);
    fam += family + " " + iid + " " + sire + " " + dam + " " + sex + " " + phenotype + "\n";
    plain += iid + " " + sire + " " + dam + "\n";
  }
  dir.write("marker.fam", fam);
  dir.write("plain.ped", plain);
  std::string par = dir.read("par.dat");
  par.replace(par.find("marker.dat"), 10, "marker.bed");
  par.replace(par.find("$DATATYPE\n2\n"), 12, "$DATATYPE\n4\n");
  par.replace(par.find("$PEDIGREEFILE\npedigree.dat\n"), 26, "");
  dir.write("par.dat", par + "$OUT_AMATRIX\n1\n$OUT_AMATRIX11\n1\n$PROP_A_to_G\n0.2\n" + numbers);
}

TEST(FamPedigree, GivesTheFilesOfThePlainPedigreeInOriginalIds) {
  Workdir plain, fam, named;
  prepare(plain, "$PEDIGREE_IDS\n1\n");
  prepare(fam, "$PEDIGREE_FAM\n1\n");
  prepare(named, "$PEDIGREE_FAM\n1\n");
  const RunResult a = plain.run("--set PEDIGREEFILE=plain.ped");
  const RunResult b = fam.run();
  named.write("other.fam", named.read("marker.fam"));
  const RunResult c = named.run("--set PEDIGREEFILE=other.fam");
  ASSERT_EQ(a.exit_code, 0) << a.log << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.log << b.err;
  ASSERT_EQ(c.exit_code, 0) << c.log << c.err;
  EXPECT_NE(b.log.find(" Pedigree file=           marker.fam "), std::string::npos) << b.log;
  EXPECT_NE(b.log.find("\n Pedigree from a PLINK .fam file                                 1\n"),
            std::string::npos)
      << b.log;
  for (const std::string& f : kOutputs) {
    ASSERT_TRUE(plain.exists(f)) << f;
    EXPECT_TRUE(fam.read(f) == plain.read(f)) << f;
    EXPECT_TRUE(named.read(f) == plain.read(f)) << f;
  }
  // Animals with parents: A is not the identity.
  EXPECT_NE(plain.read("pedigree_map.txt").find(" 0\n"), std::string::npos);
}

TEST(FamPedigree, NeedsAFamBeforeAnyInputIsRead) {
  Workdir dir;
  dir.copy_fixture("e2e/small");
  dir.write("par.dat", dir.read("par.dat") + "$PEDIGREE_FAM\n1\n$OUT_AMATRIX\n1\n");
  const RunResult r = dir.run();
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("\"$PEDIGREE_FAM\" 1 reads the pedigree from a PLINK .fam"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace gm::e2e
