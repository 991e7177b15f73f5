# Run by CPack on the staged tree before it builds the package: a Debian package of section games keeps its
# program in /usr/games. The data folder is then where the program looks from bin as well: ../share/skyward.
if(CPACK_SKYWARD_BINDIR STREQUAL "bin")
  set(staged ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
  file(MAKE_DIRECTORY ${staged}/games)
  file(RENAME ${staged}/bin/skyward ${staged}/games/skyward)
  file(REMOVE_RECURSE ${staged}/bin)
endif()
