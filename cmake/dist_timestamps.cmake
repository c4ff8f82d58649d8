# Run by CPack between staging the install tree and packing it: gives every
# staged file and folder the time stamp of SOURCE_DATE_EPOCH (seconds since
# 1970), so that the archive's bytes do not depend on when it was made.
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  # 1980-01-01, the earliest time a zip entry can hold.
  set(epoch 315532800)
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(APPEND staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
list(SORT staged)
foreach(path IN LISTS staged)
  execute_process(COMMAND touch -h -d "@${epoch}" "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "could not set the time stamp of ${path}")
  endif()
endforeach()
