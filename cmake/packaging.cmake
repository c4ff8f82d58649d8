# What `make install` puts beside the program and what `make dist` packs: the
# man page and the docs on Linux; on Windows the exe's folder holds the
# player's guides (Japanese and English) and the licence, as the zip a player unpacks.
include(GNUInstallDirs)

configure_file("${PROJECT_SOURCE_DIR}/docs/tidlist.1" "${PROJECT_BINARY_DIR}/tidlist.1" @ONLY)

if(WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/docs/guide-ja.txt" "${PROJECT_SOURCE_DIR}/docs/guide-en.txt"
          DESTINATION .)
  # .txt and CR LF, so that a double-click opens it in any Notepad.
  configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_BINARY_DIR}/LICENSE.txt" @ONLY
                 NEWLINE_STYLE CRLF)
  install(FILES "${PROJECT_BINARY_DIR}/LICENSE.txt" DESTINATION .)
else()
  install(FILES "${PROJECT_BINARY_DIR}/tidlist.1" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/docs/guide-ja.txt"
                "${PROJECT_SOURCE_DIR}/docs/guide-en.txt" "${PROJECT_SOURCE_DIR}/LICENSE"
          DESTINATION "${CMAKE_INSTALL_DOCDIR}")
endif()

# One archive per build: a zip of the Windows build, a gzipped tarball of the
# Linux one, each with one top folder named like the archive. Every packed file
# gets the time stamp SOURCE_DATE_EPOCH before packing (cmake/dist_timestamps.cmake),
# so that packing the same build twice gives the same bytes.
set(CPACK_PACKAGE_NAME tidlist)
set(CPACK_PACKAGE_VENDOR "the tidlist developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Boot date-times and No counts for every trainer ID of BW1")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_SYSTEM_NAME "linux-${CMAKE_SYSTEM_PROCESSOR}")
  set(CPACK_STRIP_FILES ON)
endif()
set(CPACK_PACKAGE_FILE_NAME "tidlist-${PROJECT_VERSION}-${CPACK_SYSTEM_NAME}")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/dist_timestamps.cmake")
include(CPack)
