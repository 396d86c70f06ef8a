# Lays out the Windows zip's folder: the programs beside texts a Windows computer opens as they
# are (CRLF line ends; the guide with a BOM, so that Notepad takes it as UTF-8).
# cmake -DSRC=<source> -DDIR=<folder> -DVERSION=<version> -DUTF8PROC=<utf8proc source>
#       -DPROGRAMS=<exe;exe> -P pack.cmake
cmake_minimum_required(VERSION 3.25)

# U+FEFF, the byte order mark, stands between the quotes.
set(bom "﻿")

function(windows_text in out)
  file(READ "${in}" text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
  file(WRITE "${out}" "${ARGN}${text}")
endfunction()

file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
file(COPY ${PROGRAMS} DESTINATION "${DIR}")
set(here "${SRC}/packaging/windows")
windows_text("${here}/NAVOD.txt" "${DIR}/NAVOD.txt" "${bom}")
windows_text("${here}/Spustit mistnost.bat" "${DIR}/Spustit mistnost.bat")
windows_text("${here}/Hrat.bat" "${DIR}/Hrat.bat")
windows_text("${SRC}/LICENSE" "${DIR}/LICENSE.txt")

# The notices of what the linker put into the programs, each as its source ships it.
set(notices "Knihovny zabudované do tmavina.exe a tmavina-bot.exe a jejich licence.\n")
foreach(pair
    "Asio (standalone)|/usr/share/doc/libasio-dev/copyright"
    "JSON for Modern C++ (nlohmann/json)|/usr/share/doc/nlohmann-json3-dev/copyright"
    "utf8proc|${UTF8PROC}/LICENSE.md"
    "MinGW-w64 runtime and winpthreads|/usr/share/doc/mingw-w64-common/copyright"
    "GCC runtime: libstdc++ and libgcc (GCC Runtime Library Exception)|/usr/share/doc/gcc-mingw-w64-base/copyright")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "Missing the licence of ${name}: ${file}")
  endif()
  file(READ "${file}" text)
  string(APPEND notices "\n\n==== ${name} ====\n\n${text}")
endforeach()
file(WRITE "${DIR}/notices.tmp" "${notices}")
windows_text("${DIR}/notices.tmp" "${DIR}/LICENCE-KNIHOVEN.txt")
file(REMOVE "${DIR}/notices.tmp")
