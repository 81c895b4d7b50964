# What `cmake --install` lays out under the prefix: the two programs in games/ (where Debian puts games; bin/
# with -DZELKOR_INSTALL_BINDIR=bin), the book and the lines it is built from in share/zelkor/, the manual
# pages, the copyright file, and the plugin file and logo through which xboard lists the engine.
# On Windows it is one folder instead, unpacked from the ZIP and given to the interface (WinBoard: -fd): the
# two programs, the book beside them and a short README.
include(GNUInstallDirs)

if(WIN32)
  set(ZELKOR_DATA_FROM_PROGRAM .)
  install(TARGETS zelkor zelkor-tools RUNTIME DESTINATION .)
  install(FILES ${CMAKE_SOURCE_DIR}/share/Zelkor.book DESTINATION .)
  # With the version, and CR LF line ends for every Windows editor.
  configure_file(${CMAKE_SOURCE_DIR}/packaging/README-Windows.txt ${CMAKE_BINARY_DIR}/README.txt @ONLY
                 NEWLINE_STYLE WIN32)
  install(FILES ${CMAKE_BINARY_DIR}/README.txt DESTINATION .)
else()
  set(ZELKOR_INSTALL_BINDIR games CACHE STRING "Folder of the programs under the prefix")
  set(ZELKOR_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/zelkor)
  # The engine finds its book from its own folder, so the layout travels with a moved installation.
  file(RELATIVE_PATH ZELKOR_DATA_FROM_PROGRAM ${CMAKE_INSTALL_PREFIX}/${ZELKOR_INSTALL_BINDIR}
       ${CMAKE_INSTALL_FULL_DATADIR}/zelkor)
  install(TARGETS zelkor zelkor-tools RUNTIME DESTINATION ${ZELKOR_INSTALL_BINDIR})
  # The cluster driver runs zelkor-tools from its own folder.
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/tools/cluster/zelkor-cluster DESTINATION ${ZELKOR_INSTALL_BINDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/share/Zelkor.book ${CMAKE_SOURCE_DIR}/share/openings.txt
          DESTINATION ${ZELKOR_INSTALL_DATADIR})
endif()
configure_file(${CMAKE_SOURCE_DIR}/platform/InstallLayout.h.in ${CMAKE_BINARY_DIR}/generated/platform/InstallLayout.h
               @ONLY)
# The rest (manual pages, xboard's plugin folder) has no place on Windows.
if(WIN32)
  return()
endif()

# Manual pages carry the version from project(); they go in compressed, as Debian's own do, when gzip is at hand.
set(ZELKOR_MAN_PAGES zelkor.6 zelkor-tools.6)
find_program(ZELKOR_GZIP gzip)
set(man_files "")
foreach(page IN LISTS ZELKOR_MAN_PAGES)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/${page}.in ${CMAKE_BINARY_DIR}/man/${page} @ONLY)
  if(ZELKOR_GZIP)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${page}.gz
      COMMAND ${ZELKOR_GZIP} -9nc ${CMAKE_BINARY_DIR}/man/${page} > ${CMAKE_BINARY_DIR}/man/${page}.gz
      DEPENDS ${CMAKE_BINARY_DIR}/man/${page})
    list(APPEND man_files ${CMAKE_BINARY_DIR}/man/${page}.gz)
  else()
    list(APPEND man_files ${CMAKE_BINARY_DIR}/man/${page})
  endif()
endforeach()
add_custom_target(zelkor_man_pages ALL DEPENDS ${man_files})
install(FILES ${man_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# xboard (with -autoInstall, as Debian configures it) adds every engine named in this folder to its list, and
# starts it by the name the file gives, from the path (Debian's users have /usr/games on it).
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zelkor.eng DESTINATION ${CMAKE_INSTALL_DATADIR}/games/plugins/xboard)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/zelkor.png DESTINATION ${CMAKE_INSTALL_DATADIR}/games/plugins/logos)

# The licence, in Debian's machine-readable form, where every package keeps its copyright file.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/zelkor)
