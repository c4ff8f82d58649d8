# Run as a script (cmake -P) at build time: fails when a source under src/FOLDER
# includes a header of a program folder that FOLDER may not use. The program's
# subsystems lie in layers and their includes run only downward:
#   console -> config, list -> results -> platform, text
# FOLDER is the folder's name, MAY_INCLUDE a ;-list of the folders it may use,
# SOURCES the files to read and STAMP the file written once all pass.
cmake_minimum_required(VERSION 3.25)
foreach(source IN LISTS SOURCES)
  file(STRINGS "${source}" lines REGEX "^#include \"src/")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^#include \"src/([^/\"]+)/.*" "\\1" used "${line}")
    if(NOT used STREQUAL FOLDER AND NOT used IN_LIST MAY_INCLUDE)
      string(REPLACE ";" ", " allowed "${MAY_INCLUDE}")
      message(FATAL_ERROR "${source}: ${line}\n"
                          "src/${FOLDER} may include only src/${FOLDER} and src/{${allowed}}")
    endif()
  endforeach()
endforeach()
file(TOUCH "${STAMP}")
