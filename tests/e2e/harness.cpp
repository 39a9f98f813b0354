/*
 * Workdir runs the gmatrix binary inside a temporary directory made by mkdtemp and removes the
 * directory with all its contents on destruction. Each run variant builds a shell command that
 * first changes into the directory and sends output to stdout.log and stderr.log. collect then
 * reads and deletes those logs and splits the closing resources line off standard error.
 * run_file_limited forks so it can set a file-size limit before exec, and run_in_terminal uses
 * forkpty so standard error reaches a pseudo-terminal.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace gm::e2e {

Workdir::Workdir() {
  std::string tmpl = (fs::temp_directory_path() / "gmatrix-e2e-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so tmpl must be a writable buffer; on failure path_
  // stays empty.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

Workdir::~Workdir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void Workdir::write(const std::string& name, const std::string& text) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out << text;
}

void Workdir::copy_fixture(const std::string& folder) const {
  for (const auto& entry : fs::directory_iterator(test_data(folder))) {
    fs::copy_file(entry.path(), fs::path(path_) / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  }
}

std::string Workdir::read(const std::string& name) const {
  return read_file(path_ + "/" + name);
}

bool Workdir::exists(const std::string& name) const {
  return fs::exists(path_ + "/" + name);
}

std::vector<std::string> Workdir::files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

RunResult Workdir::run(const std::string& args) const {
  // GM_BINARY is a string literal joined at compile time; single quotes keep its path one word,
  // while args stay unquoted for the shell to split.
  return run_command("'" GM_BINARY "' " + args);
}

RunResult Workdir::run_limited(long kib, int seconds) const {
  // Inside sh -c, "$0" is the quoted binary path given as the next word, so ulimit limits the
  // shell and exec hands that limit to gmatrix; no args are passed.
  return run_command("timeout -s KILL " + std::to_string(seconds) + " sh -c 'ulimit -v " +
                     std::to_string(kib) + " && exec \"$0\"' '" GM_BINARY "'");
}

RunResult Workdir::run_within(int seconds, const std::string& args) const {
  return run_command("timeout -s KILL " + std::to_string(seconds) + " '" GM_BINARY "' " + args);
}

RunResult Workdir::run_with(const std::string& environment) const {
  return run_command(environment + " '" GM_BINARY "'");
}

RunResult Workdir::run_under(const std::string& launcher, const std::string& args) const {
  return run_command("'" + launcher + "' '" GM_BINARY "' " + args);
}

RunResult Workdir::run_file_limited(long bytes, const std::string& args, int seconds) const {
  const std::string cmd = "cd '" + path_ + "' && exec timeout -s KILL " + std::to_string(seconds) +
                          " '" GM_BINARY "' " + args + " > stdout.log 2> stderr.log";
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Both are inherited through exec by the shell, timeout and gmatrix.
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are both bytes; a negative bytes skips setrlimit entirely, and a failed
    // setrlimit ends the child with 126, distinct from exec's 127.
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (bytes >= 0 && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    ::execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // A signal interrupting waitpid is retried; any other failure throws.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return collect(status);
}

RunResult Workdir::run_command(const std::string& command) const {
  const std::string cmd = "cd '" + path_ + "' && " + command + " > stdout.log 2> stderr.log";
  // std::system returns a wait status, decoded by collect just as a waitpid status is.
  return collect(std::system(cmd.c_str()));
}

RunResult Workdir::collect(int status) const {
  RunResult r;
  // A run ended by a signal rather than an exit gives -1.
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.log = read("stdout.log");
  r.err = read("stderr.log");
  fs::remove(path_ + "/stdout.log");
  fs::remove(path_ + "/stderr.log");
  // Every run closes with its wall time and peak memory, which differ from run to run.
  const std::size_t last = r.err.rfind("gmatrix: wall time ");
  // rfind takes the last occurrence, and it counts only at the start of a line, so the text quoted
  // inside a longer line is not cut off.
  if (last != std::string::npos && (last == 0 || r.err[last - 1] == '\n')) {
    r.resources = r.err.substr(last);
    r.err.erase(last);
  }
  return r;
}

TerminalRun Workdir::run_in_terminal(const std::string& args) const {
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    // The child: standard input and error stay on the terminal, standard output goes to a file.
    const std::string cmd = "cd '" + path_ + "' && exec '" GM_BINARY "' " + args + " > stdout.log";
    execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  TerminalRun r;
  char buf[4096];
  // Reads everything the child writes to the terminal until the read fails or hits end of input,
  // retrying only on EINTR.
  for (;;) {
    const ssize_t got = ::read(master, buf, sizeof buf);
    if (got > 0) {
      r.terminal.append(buf, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  int status = 0;
  // The child is reaped only after its terminal output is drained.
  waitpid(pid, &status, 0);
  close(master);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.log = read("stdout.log");
  fs::remove(path_ + "/stdout.log");
  return r;
}

void Workdir::simulate(const std::string& args) const {
  const std::string cmd = "'" GM_SIMULATE "' --out '" + path_ + "' " + args + " > /dev/null";
  if (std::system(cmd.c_str()) != 0) throw std::runtime_error("simulate failed: " + args);
}

std::string mask_timings(const std::string& log) {
  std::istringstream in(log);
  std::string out, line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests for a prefix.
    if (line.rfind(" Time used", 0) == 0) {
      // label, then the seconds in the last 24 columns
      line = line.substr(0, line.size() >= 24 ? line.size() - 24 : 0) + "<seconds>";
    }
    out += line + "\n";
  }
  return out;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string test_data(const std::string& relative) {
  return std::string(GM_TEST_DATA) + "/" + relative;
}

std::vector<std::string> tokens(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

std::string set_options_of(const std::string& par) {
  std::istringstream in(par);
  std::string options;
  for (std::string line; std::getline(in, line);) {
    // Each "$" line is a keyword whose value is the next line; "%PARSTART" and other lines are
    // skipped, so "$DATATYPE\n2\n" becomes " --set 'DATATYPE=2'".
    if (!line.starts_with("$")) continue;
    std::string value;
    std::getline(in, value);
    options += " --set '" + line.substr(1) + "=" + value + "'";
  }
  return options;
}

}  // namespace gm::e2e
