# Where an install puts things, and the Debian package made from it (make deb).
#
# cmake --install build --prefix P: the programs in P/games (Debian's place for games), the
# manual pages in P/share/man, the README, the licence and the package's changelog in
# P/share/doc/tmavina.

find_program(GZIP gzip REQUIRED)
set(tmavina_pages
  ${CMAKE_SOURCE_DIR}/man/tmavina.6
  ${CMAKE_SOURCE_DIR}/man/tmavina-bot.6
  ${CMAKE_SOURCE_DIR}/man/cs/tmavina.6
  ${CMAKE_SOURCE_DIR}/packaging/changelog)
set(tmavina_packed
  ${CMAKE_BINARY_DIR}/packed/man6/tmavina.6.gz
  ${CMAKE_BINARY_DIR}/packed/man6/tmavina-bot.6.gz
  ${CMAKE_BINARY_DIR}/packed/cs/man6/tmavina.6.gz
  ${CMAKE_BINARY_DIR}/packed/changelog.gz)
# Compressed as Debian wants them: -9, and -n so that the same sources give the same bytes.
foreach(src dst IN ZIP_LISTS tmavina_pages tmavina_packed)
  get_filename_component(dir ${dst} DIRECTORY)
  add_custom_command(OUTPUT ${dst}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${GZIP} -9nc ${src} > ${dst}
    DEPENDS ${src} VERBATIM)
endforeach()
add_custom_target(packed ALL DEPENDS ${tmavina_packed})

install(TARGETS tmavina tmavina-bot RUNTIME DESTINATION games)
install(FILES ${CMAKE_BINARY_DIR}/packed/man6/tmavina.6.gz
              ${CMAKE_BINARY_DIR}/packed/man6/tmavina-bot.6.gz
        DESTINATION share/man/man6)
install(FILES ${CMAKE_BINARY_DIR}/packed/cs/man6/tmavina.6.gz DESTINATION share/man/cs/man6)
install(FILES README.md ${CMAKE_SOURCE_DIR}/packaging/copyright
              ${CMAKE_BINARY_DIR}/packed/changelog.gz
        DESTINATION share/doc/tmavina)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tmavina)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "tmavina developers <tmavina@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "tmavina developers <tmavina@example.org>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "digging game for a class on a local network, in a terminal")
# The body of the description, English and then Czech; CPack puts the summary above it as the
# synopsis and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A multiplayer game for a local network, played full-screen in a text
terminal, with every text on screen in Czech. A guide runs a room on one
computer; players find it on the network, pick a name and an animal, dig
through soil, collect crystals and look for each other in the dark. When
everybody has met, the round ends. Includes the guide's overview for a
projector and bot players.

Hra pro více hráčů na místní síti, celá v textovém terminálu a česky.
Průvodce spustí místnost na jednom počítači; hráči ji najdou v síti,
vyberou si jméno a zvíře, prokopávají se hlínou, sbírají krystaly a ve tmě
hledají jeden druhého. Když se všichni najdou, kolo končí.")
include(CPack)
