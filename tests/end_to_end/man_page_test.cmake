# cmake -DGROFF=groff -DPAGE=tidlist.1 -DVERSION=V -P man_page_test.cmake
# The configured man page renders with every groff warning turned on and not
# one given, and names the version V. Prints "SKIPPED:" when groff is missing.
if(NOT GROFF OR NOT EXISTS "${GROFF}")
  message(STATUS "SKIPPED: groff is not installed")
  return()
endif()
execute_process(COMMAND "${GROFF}" -man -ww -K utf8 -T utf8 -P-cbou "${PAGE}"
                OUTPUT_VARIABLE page ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff gave status ${status} and:\n${warnings}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS")
  if(NOT page MATCHES "\n${section}\n")
    message(FATAL_ERROR "no ${section} section in the rendered page:\n${page}")
  endif()
endforeach()
if(NOT page MATCHES "tidlist ${VERSION}")
  message(FATAL_ERROR "the rendered page does not name version ${VERSION}")
endif()
