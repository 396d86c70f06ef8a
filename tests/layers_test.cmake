# The layers check on small trees of its own: a tree that keeps its table passes, and each way of
# breaking the table fails with the fault named.
#
#   cmake -DCHECK=<check-layers.cmake> -DWORK=<scratch folder> -P layers_test.cmake
cmake_minimum_required(VERSION 3.20)

set(table "# x\n\n## Layout\n\n| folder | may include from |\n|---|---|\n| `low/` | — |\n| `high/` | `low/` |\n\n## Next\n\n| `ignored/` | `high/` |\n")

# Writes a tree with the given README and files (path, text, path, text, …) and runs the check;
# fails this test unless the check passes (want "") or fails saying want.
function(expect name readme want)
  set(root "${WORK}/${name}")
  file(REMOVE_RECURSE "${root}")
  file(WRITE "${root}/README.md" "${readme}")
  set(files "${ARGN}")
  list(LENGTH files n)
  while(n GREATER 0)
    list(POP_FRONT files path content)
    file(WRITE "${root}/${path}" "${content}\n")
    list(LENGTH files n)
  endwhile()
  execute_process(COMMAND "${CMAKE_COMMAND}" -DROOT=${root} -P "${CHECK}" RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(want STREQUAL "")
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: the check failed on a good tree:\n${out}")
    endif()
  elseif(rc EQUAL 0)
    message(FATAL_ERROR "${name}: the check passed, expected it to say \"${want}\"")
  else()
    string(FIND "${out}" "${want}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${name}: expected \"${want}\" in:\n${out}")
    endif()
  endif()
endfunction()

set(good_low "#include \"low/a.h\"\n#include <vector>")
set(good_high "#include \"low/a.h\"\n#include \"high/b.h\"\n#include \"b.h\"")

expect(good "${table}" "" low/a.h "${good_low}" high/b.cpp "${good_high}")
expect(upward "${table}" "low/a.cpp includes \"high/b.h\": low/ may not use high/"
       low/a.h "${good_low}" low/a.cpp "  #  include \"high/b.h\"" high/b.cpp "${good_high}")
expect(unlisted "${table}" "other/ holds code (other/c.cpp) but has no row"
       low/a.h "" high/b.cpp "${good_high}" other/c.cpp "#include \"low/a.h\"")
expect(nested "${table}" "high/deep/ holds code"
       low/a.h "" high/b.cpp "" high/deep/d.h "#include \"low/a.h\"")
expect(empty_row "${table}" "a row for high/, which holds no code" low/a.h "")
# Build trees and the rows of later sections are no part of it.
expect(build_trees "${table}" "" low/a.h "" high/b.cpp "" build-x/y/z.cpp "#include \"high/b.h\"")
