# cmake -DBUILD_DIR=DIR -DBUILT=FILE -DSCRATCH=DIR -DMAKE_DIST=FILE -DVERSION=V
#       -DFILES=a;b -DPROGRAM=path [-DLAUNCHER=cmd] [-DWINDRES=windres]
#       -P release_archive_test.cmake
# The release archive of the build DIR as `make dist` makes it: packed twice by
# MAKE_DIST (which fails when the two differ), every entry stamped with
# SOURCE_DATE_EPOCH, holding FILES under its one top folder, and the PROGRAM
# unpacked from it (run through LAUNCHER, such as Wine) prints version V; with
# WINDRES, the program's version information (VERSIONINFO) names V too.
# Prints a line starting "SKIPPED:" (the test's skip pattern) and ends when
# DIR lacks its built program BUILT.
foreach(required BUILD_DIR BUILT SCRATCH MAKE_DIST VERSION FILES PROGRAM)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "release_archive_test.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT EXISTS "${BUILT}" OR NOT EXISTS "${BUILD_DIR}/CPackConfig.cmake")
  message(STATUS "SKIPPED: no ${BUILT} in a configured ${BUILD_DIR} to pack")
  return()
endif()

function(fail)
  string(JOIN "" text ${ARGN})
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${SCRATCH}")
# 2001-09-09 01:46:40 UTC, far from any build's own time.
set(epoch 1000000000)
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env "SOURCE_DATE_EPOCH=${epoch}" "${CMAKE_COMMAND}"
          "-DBUILD_DIR=${BUILD_DIR}" "-DDIST_DIR=${SCRATCH}/dist" -P "${MAKE_DIST}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(failed)
  fail("packing twice failed or differed:\n${log}")
endif()
file(GLOB archive "${SCRATCH}/dist/*")
list(LENGTH archive count)
if(NOT count EQUAL 1)
  fail("expected one archive in ${SCRATCH}/dist, found ${count}")
endif()
get_filename_component(name "${archive}" NAME)
string(REGEX REPLACE "\\.(zip|tar\\.gz)$" "" top "${name}")
if(NOT top MATCHES "^tidlist-${VERSION}-")
  fail("archive ${name} does not name version ${VERSION}")
endif()

# Every entry carries the fixed time stamp, whatever the files' own times.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${CMAKE_COMMAND}" -E tar tvf "${archive}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  fail("cannot list ${name}")
endif()
string(REGEX REPLACE "\n$" "" listing "${listing}")
string(REPLACE "\n" ";" entries "${listing}")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES " Sep +2001 ")
    fail("entry not stamped 2001-09-09: ${entry}")
  endif()
  if(NOT entry MATCHES " ${top}/")
    fail("entry outside the top folder ${top}/: ${entry}")
  endif()
endforeach()

file(MAKE_DIRECTORY "${SCRATCH}/unpacked")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${archive}"
                WORKING_DIRECTORY "${SCRATCH}/unpacked" RESULT_VARIABLE failed)
if(failed)
  fail("cannot unpack ${name}")
endif()
set(root "${SCRATCH}/unpacked/${top}")
foreach(packed IN LISTS FILES)
  if(NOT EXISTS "${root}/${packed}")
    fail("${name} lacks ${packed}")
  endif()
endforeach()

execute_process(COMMAND ${LAUNCHER} "${root}/${PROGRAM}" --version
                OUTPUT_VARIABLE version_text ERROR_VARIABLE errors RESULT_VARIABLE status
                TIMEOUT 120)
if(NOT status EQUAL 0 OR NOT version_text MATCHES "^tidlist ${VERSION}\r?\n")
  fail("the unpacked ${PROGRAM} --version gave status ${status} and:\n${version_text}${errors}")
endif()
if(WINDRES)
  execute_process(COMMAND "${WINDRES}" -i "${root}/${PROGRAM}" -O rc
                  OUTPUT_VARIABLE resources ERROR_VARIABLE errors RESULT_VARIABLE status)
  string(REPLACE "." "\\." dotted "${VERSION}")
  foreach(field FileVersion ProductVersion)
    if(NOT resources MATCHES "VALUE \"${field}\", \"${dotted}\"")
      fail("the unpacked ${PROGRAM} has no ${field} ${VERSION}:\n${resources}${errors}")
    endif()
  endforeach()
endif()
message(STATUS "${name}: reproducible, stamped, ${PROGRAM} --version: ${version_text}")
file(REMOVE_RECURSE "${SCRATCH}")
