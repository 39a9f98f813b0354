// PLINK binary input ("$DATATYPE" 4): the same genotypes from a .bed and from a text marker file
// give the same output files, byte for byte, and the same log after the echo. 700 markers: more
// than one tile of markers decoded together.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "harness.hpp"

namespace gm::e2e {
namespace {

constexpr const char* kSimulation =
    "--animals 45 --markers 700 --generations 3 --missing 0.03 --seed 11 --plink "
    "--set OUT_G_NXN=1 --set OUT_M=1";
const std::vector<std::string> kOutputs = {"gmatrix.txt", "ginverse.txt", "gmatrix_nxn.txt",
                                           "mmatrix.txt"};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("not in the parameter file: " + from);
  return text.replace(at, from.size(), to);
}

// The log after the echo of the settings, timings masked.
std::string after_echo(const std::string& log) {
  const std::string last = "Output-Amatrix11=";
  const std::size_t at = log.find(last);
  if (at == std::string::npos) return log;
  return mask_timings(log.substr(log.find('\n', at) + 1));
}

void expect_same_outputs(const Workdir& text, const Workdir& bed) {
  for (const std::string& name : kOutputs) {
    ASSERT_TRUE(text.exists(name)) << name;
    EXPECT_TRUE(text.read(name) == bed.read(name)) << name << " differs";
  }
}

TEST(Plink, BedGivesTheFilesOfTheSameGenotypesAsText) {
  // Unused animals, map codes 0 and weights: the ID and map files apply to the .bed as to text.
  const std::string sim = std::string(kSimulation) + " --unused 0.1 --map-exclude 0.05 --weights";
  Workdir text;
  text.simulate(sim);
  Workdir bed;
  bed.simulate(sim);
  bed.write("par.dat", replaced(replaced(bed.read("par.dat"), "$MARKERFILE\nmarker.dat",
                                         "$MARKERFILE\nmarker.bed"),
                                "$DATATYPE\n2\n", "$DATATYPE\n4\n"));
  const RunResult t = text.run();
  const RunResult b = bed.run();
  ASSERT_EQ(t.exit_code, 0) << t.log;
  ASSERT_EQ(b.exit_code, 0) << b.log;
  EXPECT_EQ(b.err, t.err);
  expect_same_outputs(text, bed);
  EXPECT_EQ(after_echo(b.log), after_echo(t.log));
  EXPECT_NE(b.log.find("BIM file=                marker.bim"), std::string::npos) << b.log;
}

TEST(Plink, WithoutIdAndMapFilesEveryAnimalAndMarkerCounts) {
  const std::string sim = std::string(kSimulation) + " --map-exclude 0";
  Workdir bed;
  bed.simulate(sim);
  // The .bed run names neither an ID file nor a map file.
  std::string par = bed.read("par.dat");
  par = replaced(replaced(par, "$MARKERFILE\nmarker.dat", "$MARKERFILE\nmarker.bed"),
                 "$DATATYPE\n2\n", "$DATATYPE\n4\n");
  par = replaced(replaced(par, "$MAPFILE\nmap.dat\n", ""), "$IDFILE\nid.dat\n", "");
  bed.write("par.dat", par);
  bed.write("id.dat", "");  // a default name that must not be read
  // The text run: new IDs are the positions 1, 2, ... of the .fam, every marker weight 1.
  Workdir text;
  text.simulate(sim);
  std::istringstream fam(text.read("marker.fam"));
  std::string ids;
  int position = 0;
  for (std::string line; std::getline(fam, line);) {
    ids += tokens(line)[1] + " " + std::to_string(++position) + " 1\n";
  }
  text.write("id.dat", ids);
  std::istringstream bim(text.read("marker.bim"));
  std::string map;
  for (std::string line; std::getline(bim, line);) map += tokens(line)[1] + " 1 1.0\n";
  text.write("map.dat", map);

  const RunResult t = text.run();
  const RunResult b = bed.run();
  ASSERT_EQ(t.exit_code, 0) << t.log;
  ASSERT_EQ(b.exit_code, 0) << b.log;
  expect_same_outputs(text, bed);
  EXPECT_NE(b.log.find("(none: every animal of the .fam file"), std::string::npos) << b.log;
}

// A line of a file of the work directory replaced (1-based).
void replace_line(const Workdir& dir, const std::string& name, int number,
                  const std::string& text) {
  std::istringstream in(dir.read(name));
  std::string out;
  int k = 0;
  for (std::string line; std::getline(in, line);) out += (++k == number ? text : line) + "\n";
  dir.write(name, out);
}

void make_fifo(const Workdir& dir, const std::string& name) {
  std::remove((dir.path() + "/" + name).c_str());
  if (::mkfifo((dir.path() + "/" + name).c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
}

// The .bed as a named pipe that has a writer: this test holds it open for reading and writing
// (which never blocks) with the .bed's bytes in it, until the run is over.
struct HeldFifo {
  int fd = -1;
  ~HeldFifo() {
    if (fd >= 0) ::close(fd);
  }
};

struct PlinkFault {
  const char* name;
  void (*edit)(const Workdir& dir, HeldFifo& held);
  const char* message;  // the whole message of the error
};

class PlinkFaults : public ::testing::TestWithParam<PlinkFault> {};

// A named pipe must not make the run wait: each run is killed after a minute, far beyond the
// fraction of a second an error takes, so a hang fails the test instead of blocking the suite.
TEST_P(PlinkFaults, StopWithExitOneAndTheMessage) {
  const PlinkFault& c = GetParam();
  Workdir dir;
  dir.simulate("--animals 12 --markers 30 --plink");
  dir.write("par.dat", replaced(replaced(dir.read("par.dat"), "$MARKERFILE\nmarker.dat",
                                         "$MARKERFILE\nmarker.bed"),
                                "$DATATYPE\n2\n", "$DATATYPE\n4\n"));
  HeldFifo held;
  c.edit(dir, held);
  const RunResult r = dir.run_within(60);
  EXPECT_EQ(r.exit_code, 1) << r.log;
  EXPECT_EQ(r.err, "gmatrix: error: " + std::string(c.message) + "\n");
  EXPECT_FALSE(dir.exists("gmatrix.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Files, PlinkFaults,
    ::testing::Values(
        PlinkFault{
            "no_fam",
            [](const Workdir& d, HeldFifo&) { std::remove((d.path() + "/marker.fam").c_str()); },
            "cannot open file marker.fam: No such file or directory"},
        PlinkFault{
            "no_bim",
            [](const Workdir& d, HeldFifo&) { std::remove((d.path() + "/marker.bim").c_str()); },
            "cannot open file marker.bim: No such file or directory"},
        PlinkFault{"bim_marker_not_in_map",
                   [](const Workdir& d, HeldFifo&) { d.write("map.dat", "SNP00001 1 1.0\n"); },
                   "line 2 of marker.bim: marker SNP00002 has no line in the map file map.dat; "
                   "list every marker of marker.bim there (map code 0 leaves one out), or give no "
                   "map file to use them all"},
        // A .fam or .bim name on two lines, found whatever the use codes.
        PlinkFault{"fam_repeats_family_and_animal",
                   [](const Workdir& d, HeldFifo&) {
                     replace_line(d, "marker.fam", 5, "1 ANIM000004 0 0 0 -9");
                   },
                   "line 5 of marker.fam: animal 'ANIM000004' of family '1' is also on line 1; "
                   "each genotyped animal must have one line"},
        PlinkFault{"bim_repeats_marker",
                   [](const Workdir& d, HeldFifo&) {
                     replace_line(d, "marker.bim", 7, "1 SNP00002 0 7000 A B");
                   },
                   "line 7 of marker.bim: marker 'SNP00002' is also on line 2; each marker must "
                   "have a name of its own"},
        // The ID file matches animals by their animal ID alone; the lines are those of the .fam.
        PlinkFault{"fam_animal_in_two_families_used",
                   [](const Workdir& d, HeldFifo&) {
                     replace_line(d, "marker.fam", 5, "2 ANIM000004 0 0 0 -9");
                   },
                   "line 5 of marker.fam: animal 'ANIM000004' is also on line 1; each genotyped "
                   "animal must have one line"},
        PlinkFault{"fam_animal_not_in_id_file",
                   [](const Workdir& d, HeldFifo&) { replace_line(d, "id.dat", 1, ""); },
                   "At least one ID in markerfile is not consistent with the ID in id file; ID "
                   "ANIM000004 on line 1 of marker.fam is not in id.dat; stop"},
        PlinkFault{"empty_fam_without_id_file",
                   [](const Workdir& d, HeldFifo&) {
                     d.write("par.dat", replaced(d.read("par.dat"), "$IDFILE\nid.dat\n", ""));
                     d.write("marker.fam", "");
                     d.write("marker.bed", d.read("marker.bed").substr(0, 3));
                   },
                   "no animal is used: marker.fam lists no animal"},
        PlinkFault{"bed_directory",
                   [](const Workdir& d, HeldFifo&) {
                     std::remove((d.path() + "/marker.bed").c_str());
                     std::filesystem::create_directory(d.path() + "/marker.bed");
                   },
                   "cannot read file marker.bed: Is a directory"},
        PlinkFault{"fam_directory",
                   [](const Workdir& d, HeldFifo&) {
                     std::remove((d.path() + "/marker.fam").c_str());
                     std::filesystem::create_directory(d.path() + "/marker.fam");
                   },
                   "cannot read file marker.fam: Is a directory"},
        PlinkFault{"bed_fifo_without_writer",
                   [](const Workdir& d, HeldFifo&) { make_fifo(d, "marker.bed"); },
                   "cannot read file marker.bed: it is a named pipe (FIFO), not a regular file"},
        PlinkFault{"bed_fifo_with_writer",
                   [](const Workdir& d, HeldFifo& held) {
                     const std::string bytes = d.read("marker.bed");
                     make_fifo(d, "marker.bed");
                     held.fd = ::open((d.path() + "/marker.bed").c_str(), O_RDWR | O_NONBLOCK);
                     if (held.fd < 0 || ::write(held.fd, bytes.data(), bytes.size()) !=
                                            static_cast<ssize_t>(bytes.size())) {
                       throw std::runtime_error("cannot fill the named pipe");
                     }
                   },
                   "cannot read file marker.bed: it is a named pipe (FIFO), not a regular file"},
        PlinkFault{"bim_fifo", [](const Workdir& d, HeldFifo&) { make_fifo(d, "marker.bim"); },
                   "cannot read file marker.bim: it is a named pipe (FIFO), not a regular file"},
        PlinkFault{"fam_fifo", [](const Workdir& d, HeldFifo&) { make_fifo(d, "marker.fam"); },
                   "cannot read file marker.fam: it is a named pipe (FIFO), not a regular file"},
        // The map file is opened to check it before the .bed and read again later.
        PlinkFault{"map_fifo", [](const Workdir& d, HeldFifo&) { make_fifo(d, "map.dat"); },
                   "cannot read file map.dat: it is a named pipe (FIFO), not a regular file"},
        PlinkFault{"map_device",
                   [](const Workdir& d, HeldFifo&) {
                     std::remove((d.path() + "/map.dat").c_str());
                     std::filesystem::create_symlink("/dev/null", d.path() + "/map.dat");
                   },
                   "cannot read file map.dat: it is a character device, not a regular file"},
        // The text marker file is read again by position, block by block, on every thread.
        PlinkFault{"text_marker_file_fifo",
                   [](const Workdir& d, HeldFifo&) {
                     d.write("par.dat",
                             replaced(replaced(d.read("par.dat"), "$MARKERFILE\nmarker.bed",
                                               "$MARKERFILE\nmarker.dat"),
                                      "$DATATYPE\n4\n", "$DATATYPE\n2\n"));
                     make_fifo(d, "marker.dat");
                   },
                   "cannot read file marker.dat: it is a named pipe (FIFO), not a regular file"},
        PlinkFault{
            "map_weight_nan",
            [](const Workdir& d, HeldFifo&) { replace_line(d, "map.dat", 3, "SNP00003 1 nan"); },
            "line 3 of map.dat: marker SNP00003: weight 'nan' is not a number"}),
    [](const auto& info) { return std::string(info.param.name); });

// A named pipe of the work directory and a child process that writes text into it, once a reader
// opens the pipe. The child is ended and reaped with the object, whether or not it was read.
class PipeWriter {
 public:
  PipeWriter(const Workdir& dir, const std::string& name, const std::string& text) {
    make_fifo(dir, name);
    const std::string path = dir.path() + "/" + name;
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      const int fd = ::open(path.c_str(), O_WRONLY);
      for (std::size_t done = 0; fd >= 0 && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      ::_exit(0);
    }
  }
  ~PipeWriter() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

 private:
  pid_t pid_ = -1;
};

// Files read once from start to end may be named pipes (process substitution, a decompressor):
// the parameter file and the ID file come through pipes, and G is the one of the plain files.
// Each writer waits in its open until the run opens the pipe for reading; a run that opened one
// twice would wait for a second writer and be killed, failing the test.
TEST(Plink, FilesReadOnceMayBeNamedPipes) {
  Workdir files;
  files.simulate("--animals 12 --markers 30 --plink");
  const RunResult plain = files.run();
  ASSERT_EQ(plain.exit_code, 0) << plain.log;

  Workdir pipes;
  pipes.simulate("--animals 12 --markers 30 --plink");
  const std::string par = pipes.read("par.dat");
  const std::string ids = pipes.read("id.dat");
  RunResult r;
  {
    const PipeWriter par_writer(pipes, "par.fifo", par);
    const PipeWriter id_writer(pipes, "id.dat", ids);
    r = pipes.run_within(60, "par.fifo");
  }
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(pipes.read("gmatrix.txt"), files.read("gmatrix.txt"));
}

// The binary GRM's .grm.id takes the family and animal IDs of the .fam.
TEST(Plink, BinaryGrmIdsComeFromTheFam) {
  Workdir bed;
  bed.simulate("--animals 6 --markers 40 --seed 2 --plink");
  bed.write("marker.fam",
            "F1 A1 0 0 0 -9\nF1 A2 0 0 0 -9\nF2 A3 0 0 0 -9\nF2 A4 0 0 0 -9\n"
            "F3 A5 0 0 0 -9\nF3 A6 0 0 0 -9\n");
  std::string par = replaced(replaced(bed.read("par.dat"), "$MARKERFILE\nmarker.dat",
                                      "$MARKERFILE\nmarker.bed\n$GCTAFILE\ngrm"),
                             "$DATATYPE\n2\n", "$DATATYPE\n4\n");
  par = replaced(par, "$IDFILE\nid.dat\n", "");
  bed.write("par.dat", par);
  const RunResult r = bed.run();
  ASSERT_EQ(r.exit_code, 0) << r.log;
  EXPECT_EQ(bed.read("grm.grm.id"), "F1\tA1\nF1\tA2\nF2\tA3\nF2\tA4\nF3\tA5\nF3\tA6\n");
}

}  // namespace
}  // namespace gm::e2e
