# cmake -DBUILD_DIR=DIR -DDIST_DIR=OUT [-DSOURCE_DIR=SRC] -P make_dist.cmake
# Packs the built tree DIR with its CPack configuration twice, in UTC and with
# the same SOURCE_DATE_EPOCH (from the environment, else the time of the last
# commit of SRC), and copies the archive into OUT when both packs are the same
# bytes: the check that the release archives are reproducible.
foreach(required BUILD_DIR DIST_DIR)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "make_dist.cmake needs -D${required}=...")
  endif()
endforeach()
if(NOT EXISTS "${BUILD_DIR}/CPackConfig.cmake")
  message(FATAL_ERROR "${BUILD_DIR} is not a configured build (no CPackConfig.cmake)")
endif()

set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(NOT epoch MATCHES "^[0-9]+$" AND DEFINED SOURCE_DIR)
  execute_process(COMMAND git -C "${SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  set(epoch 315532800)  # 1980-01-01, the earliest time a zip entry holds
endif()

set(scratch "${BUILD_DIR}/dist-check")
file(REMOVE_RECURSE "${scratch}")
set(archives "")
foreach(run 1 2)
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "SOURCE_DATE_EPOCH=${epoch}"
            "${CMAKE_CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${scratch}/${run}"
    WORKING_DIRECTORY "${BUILD_DIR}" RESULT_VARIABLE failed OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(failed)
    message(FATAL_ERROR "CPack failed in ${BUILD_DIR}:\n${log}")
  endif()
  file(GLOB made "${scratch}/${run}/*.zip" "${scratch}/${run}/*.tar.gz")
  list(LENGTH made count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "CPack made ${count} archives in ${scratch}/${run}, not one:\n${log}")
  endif()
  list(APPEND archives "${made}")
endforeach()

list(GET archives 0 first)
list(GET archives 1 second)
file(SHA256 "${first}" first_hash)
file(SHA256 "${second}" second_hash)
if(NOT first_hash STREQUAL second_hash)
  message(FATAL_ERROR "packing ${BUILD_DIR} twice gave different archives:\n  ${first}\n  ${second}")
endif()
file(MAKE_DIRECTORY "${DIST_DIR}")
file(COPY "${first}" DESTINATION "${DIST_DIR}")
get_filename_component(name "${first}" NAME)
message(STATUS "${DIST_DIR}/${name} (packed twice, the same bytes; sha256 ${first_hash})")
file(REMOVE_RECURSE "${scratch}")
