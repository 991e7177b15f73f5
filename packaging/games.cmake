# Run by CPack on the staged tree before it builds the package. A build without the libretro core makes no
# package (CPACK_SKYWARD_NO_CORE says why). A Debian package of section games keeps its program in /usr/games;
# the data folder is then where the program looks from bin as well: ../share/skyward.
if(CPACK_SKYWARD_NO_CORE)
  message(FATAL_ERROR "${CPACK_SKYWARD_NO_CORE}")
endif()
if(CPACK_SKYWARD_BINDIR STREQUAL "bin")
  set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
  file(MAKE_DIRECTORY ${staged}/games)
  file(RENAME ${staged}/bin/skyward ${staged}/games/skyward)
  file(REMOVE_RECURSE ${staged}/bin)
endif()
