# Packages made from the install rules by CPack, in the build folder: `cpack -G DEB` gives
# zelkor_<version>_<architecture>.deb; in the Windows cross build `cpack` gives zelkor-<version>-win64.zip.
set(ZELKOR_PACKAGE_MAINTAINER "Zelkor developers <zelkor@example.org>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME zelkor)
set(CPACK_PACKAGE_VENDOR "Zelkor developers")
set(CPACK_PACKAGE_CONTACT ${ZELKOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "chess engine for xboard")
set(CPACK_PACKAGE_DESCRIPTION
    "Zelkor plays chess through the xboard protocol, version 2: it keeps the game,\n\
searches on a worker thread, thinks on the opponent's time and plays its first\n\
moves from an opening book. Installed, it appears in xboard's engine list.\n\
It also speaks UCI, for the interfaces and tools that use that protocol.\n\
zelkor-tools converts game collections between PGN, the engine's game file and\n\
a position file with one line per position.")
set(CPACK_STRIP_FILES ON)

# What a plain `cpack` makes on this system; other generators join the list beside it.
set(CPACK_GENERATOR "")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  list(APPEND CPACK_GENERATOR DEB)
endif()
if(WIN32)
  # One folder of the same name inside, ready for WinBoard's -fd.
  list(APPEND CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
endif()

# Debian: the file name and the dependencies (from the libraries the programs link) come from the tools.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xboard, python3-distributed")  # zelkor-cluster needs Dask
set(CPACK_DEBIAN_PACKAGE_PROVIDES chess-engine)

include(CPack)
