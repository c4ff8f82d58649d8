# Run as a script (cmake -P) at build time: fails when a source under src/FOLDER
# includes a header of a program folder that FOLDER may not use. The program's
# subsystems lie in layers and their includes run only downward:
#   console, web -> config, walk; reference -> walk -> kernels -> boot;
#   walk -> results -> boot, platform -> text (src/CMakeLists.txt lists each folder's)
# The rule holds at every folder depth: a source may include its own folder and
# the folders nested in it, never the folder it lies in, nor a sibling's.
# FOLDER is the folder's path under src, MAY_INCLUDE a ;-list of the paths under
# src it may use as well (each with what lies beneath it), SOURCES the files to
# read and STAMP the file written once all pass.
cmake_minimum_required(VERSION 3.25)

# Sets `out` to whether `folder` is `base` or lies beneath it.
function(tidlist_folder_within folder base out)
  string(FIND "${folder}/" "${base}/" at)
  if(at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

foreach(source IN LISTS SOURCES)
  string(REGEX REPLACE ".*/src/(.*)/[^/]+$" "\\1" own "${source}")
  file(STRINGS "${source}" lines REGEX "^#include \"src/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"src/(.*)/[^/\"]+\".*" "\\1" used "${line}")
    tidlist_folder_within("${used}" "${own}" allowed)
    foreach(lower IN LISTS MAY_INCLUDE)
      if(NOT allowed)
        tidlist_folder_within("${used}" "${lower}" allowed)
      endif()
    endforeach()
    if(NOT allowed)
      string(REPLACE ";" ", " lower_list "${MAY_INCLUDE}")
      message(FATAL_ERROR "${source}: ${line}\n"
                          "src/${own} may include only src/${own} (and the folders within it) "
                          "and src/{${lower_list}}")
    endif()
  endforeach()
endforeach()
file(TOUCH "${STAMP}")
