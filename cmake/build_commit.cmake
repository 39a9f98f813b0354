# Writes the commit the source tree is at into a C++ source file (app/build_identity.hpp), and
# rewrites the file only when that changes, so that a build after a new commit recompiles this
# one file. Run at every build:
#
#   cmake -DSOURCE_DIR=<source tree> -DOUTPUT=<file> -P build_commit.cmake
#
# The commit is "git rev-parse HEAD", with "-dirty" when "git status" shows changes not committed
# (untracked files included: the build takes every source file of its folders). It is empty when
# the tree is no git checkout of its own (a source archive, even one unpacked inside another
# checkout) or git is not there.
set(commit "")
find_program(GM_GIT git)
if(GM_GIT)
  execute_process(COMMAND "${GM_GIT}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top RESULT_VARIABLE failed ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT failed)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT failed AND top STREQUAL source)
    execute_process(COMMAND "${GM_GIT}" -C "${SOURCE_DIR}" rev-parse HEAD
                    OUTPUT_VARIABLE head RESULT_VARIABLE failed ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    # --no-optional-locks: the status only reads, and takes no lock a git command run at the same
    # time could meet.
    execute_process(COMMAND "${GM_GIT}" --no-optional-locks -C "${SOURCE_DIR}" status --porcelain
                    OUTPUT_VARIABLE changes RESULT_VARIABLE status_failed ERROR_QUIET)
    if(NOT failed AND NOT status_failed AND head MATCHES "^[0-9a-f]+$")
      set(commit "${head}")
      if(NOT changes STREQUAL "")
        string(APPEND commit "-dirty")
      endif()
    endif()
  endif()
endif()

string(CONCAT text "// Written by cmake/build_commit.cmake at each build: the commit the source tree was at.\n"
               "#include \"app/build_identity.hpp\"\n\n"
               "namespace gm {\n\nconst char* const kBuildCommit = \"${commit}\";\n\n}  // namespace gm\n")
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
