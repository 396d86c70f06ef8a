# The Windows build (cross-built with MinGW-w64, see mingw-w64.cmake): the same libraries as on
# Linux, taken from where Debian keeps them for the host and built here for Windows.
enable_language(C)
set(TMAVINA_BENCH OFF CACHE BOOL "" FORCE)
set(TMAVINA_FUZZ OFF CACHE BOOL "" FORCE)

find_package(Threads REQUIRED)
# -O2, as the Linux build has it; GCC 12 also warns falsely about string concatenation at -O3.
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# One file that runs on any Windows 10/11 with nothing installed: no MinGW runtime DLLs.
add_link_options(-static $<$<CONFIG:Release>:-s>)

# Asio and nlohmann/json are header-only. Their folders are linked into one of our own, because
# /usr/include itself holds glibc's headers, which must not reach the cross build.
set(TMAVINA_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${TMAVINA_HOST_HEADERS})
foreach(entry asio asio.hpp nlohmann)
  if(NOT EXISTS /usr/include/${entry})
    message(FATAL_ERROR "Missing /usr/include/${entry}: install libasio-dev and nlohmann-json3-dev (make deps does)")
  endif()
  file(CREATE_LINK /usr/include/${entry} ${TMAVINA_HOST_HEADERS}/${entry} SYMBOLIC)
endforeach()

add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${TMAVINA_HOST_HEADERS})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(asio INTERFACE Threads::Threads ws2_32 mswsock)

add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE ${TMAVINA_HOST_HEADERS})
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

# utf8proc from Debian's source package, the version the Linux build links.
set(TMAVINA_UTF8PROC ${CMAKE_BINARY_DIR}/utf8proc)
if(NOT EXISTS ${TMAVINA_UTF8PROC}/src/utf8proc.c)
  execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/fetch-utf8proc ${TMAVINA_UTF8PROC}
                  RESULT_VARIABLE fetched)
  if(NOT fetched EQUAL 0)
    message(FATAL_ERROR "utf8proc for Windows could not be fetched (scripts/fetch-utf8proc)")
  endif()
endif()
add_library(utf8proc STATIC ${TMAVINA_UTF8PROC}/src/utf8proc.c)
target_include_directories(utf8proc SYSTEM PUBLIC ${TMAVINA_UTF8PROC}/src)
target_compile_definitions(utf8proc PUBLIC UTF8PROC_STATIC)
target_compile_options(utf8proc PRIVATE -w)

# GoogleTest from the sources Debian ships in the googletest package.
if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
  message(FATAL_ERROR "Missing /usr/src/googletest: install googletest (make deps does)")
endif()
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# The version, the icon and the manifest (UTF-8 as the active code page, Windows 10 and 11) of
# each program, from one template.
enable_language(RC)
function(tmavina_windows_resources target description)
  set(TMAVINA_EXE ${target})
  set(TMAVINA_DESCRIPTION ${description})
  set(TMAVINA_ICON ${CMAKE_SOURCE_DIR}/packaging/windows/tmavina.ico)
  set(TMAVINA_MANIFEST ${CMAKE_BINARY_DIR}/tmavina.manifest)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/tmavina.manifest ${TMAVINA_MANIFEST} @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/program.rc.in
                 ${CMAKE_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_BINARY_DIR}/${target}.rc)
  set_property(SOURCE ${CMAKE_BINARY_DIR}/${target}.rc APPEND PROPERTY OBJECT_DEPENDS
               ${TMAVINA_ICON} ${TMAVINA_MANIFEST})
endfunction()

# What a guide copies onto the class's computers: both programs, the guide in Czech, the two
# batch files that start them with a double click, and the licences.
function(tmavina_windows_zip)
  tmavina_windows_resources(tmavina "tmavina – hra pro třídu v místní síti")
  tmavina_windows_resources(tmavina-bot "tmavina-bot – roboti do místnosti")
  set(name tmavina-${PROJECT_VERSION}-windows-x86_64)
  set(dir ${CMAKE_BINARY_DIR}/${name})
  set(pack ${CMAKE_SOURCE_DIR}/packaging/windows)
  add_custom_target(zip
    COMMAND ${CMAKE_COMMAND} -E rm -f ${dir}.zip
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR} -DDIR=${dir} -DVERSION=${PROJECT_VERSION}
            -DUTF8PROC=${TMAVINA_UTF8PROC}/src
            "-DPROGRAMS=$<TARGET_FILE:tmavina>;$<TARGET_FILE:tmavina-bot>" -P ${pack}/pack.cmake
    COMMAND ${CMAKE_COMMAND} -E chdir ${CMAKE_BINARY_DIR}
            ${CMAKE_COMMAND} -E tar cf ${name}.zip --format=zip ${name}
    DEPENDS tmavina tmavina-bot ${pack}/pack.cmake ${pack}/NAVOD.txt ${pack}/Hrat.bat
            "${pack}/Spustit mistnost.bat"
    COMMENT "Packing ${name}.zip"
    VERBATIM)
endfunction()
