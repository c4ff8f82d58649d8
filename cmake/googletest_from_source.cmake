# GoogleTest built from Debian's sources (the googletest package) for a cross build whose
# system has no GoogleTest of its own (MinGW-w64, Emscripten); included by the folder
# of that build's unit tests. Its code is built as the tests' own.
set(TIDLIST_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest's sources")
if(NOT EXISTS "${TIDLIST_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "No GoogleTest sources at ${TIDLIST_GOOGLETEST_SOURCE} "
                      "(Debian's googletest package puts them in /usr/src/googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory("${TIDLIST_GOOGLETEST_SOURCE}" googletest EXCLUDE_FROM_ALL SYSTEM)
tidlist_test_code_optimization(gtest)
tidlist_test_code_optimization(gtest_main)
