# An install into a fresh prefix puts every file where the install rules say. Run as
#   cmake -DBUILD=<build dir> -DPREFIX=<empty dir> -P install.cmake
find_program(DPKG_DEB dpkg-deb)
if(NOT DPKG_DEB)
  message("SKIP: dpkg-deb is missing, so this computer cannot build the package anyway")
  return()
endif()
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
set(expected
  games/tmavina
  games/tmavina-bot
  share/man/man6/tmavina.6.gz
  share/man/man6/tmavina-bot.6.gz
  share/man/cs/man6/tmavina.6.gz
  share/doc/tmavina/README.md
  share/doc/tmavina/copyright
  share/doc/tmavina/changelog.gz)
file(GLOB_RECURSE found RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "installed: ${found}\nexpected: ${expected}")
endif()
foreach(program games/tmavina games/tmavina-bot)
  execute_process(COMMAND ${PREFIX}/${program} -verze OUTPUT_VARIABLE said RESULT_VARIABLE failed)
  if(failed OR NOT said MATCHES "^tmavina [0-9]+\\.[0-9]+\\.[0-9]+\n$")
    message(FATAL_ERROR "${program} -verze said \"${said}\"")
  endif()
endforeach()
# The pages are compressed man pages that man can read.
foreach(page share/man/man6/tmavina.6.gz share/man/cs/man6/tmavina.6.gz)
  execute_process(COMMAND gzip -dc ${PREFIX}/${page} OUTPUT_VARIABLE text)
  if(NOT text MATCHES "\\.TH TMAVINA 6")
    message(FATAL_ERROR "${page} is not the manual page of tmavina")
  endif()
endforeach()
