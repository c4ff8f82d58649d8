# Fails when an object built with its own instruction-set flags defines a
# code symbol that other objects can link to: the linker keeps one copy of
# such a symbol for every caller, so code built for one CPU could run in
# files meant for every CPU (see src/kernels/generic/lanes.h).
#
#   cmake -DNM=<nm> -DOBJECTS=<object files> -DPATTERN=<regex of the variant objects>
#         -P check_kernel_linkage.cmake
set(checked 0)
foreach(object IN LISTS OBJECTS)
  if(NOT object MATCHES "${PATTERN}")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  execute_process(COMMAND "${NM}" --defined-only --extern-only --demangle "${object}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  # Code symbols: T (global), W (weak), i (indirect). Data (the entry, tables) may be shared.
  string(REGEX MATCHALL "[^\n]* [TWi] [^\n]*" code "${symbols}")
  if(code)
    list(JOIN code "\n  " listed)
    message(FATAL_ERROR "${object} defines code that other objects can link to; "
      "give it internal linkage (an unnamed namespace) or keep it out of the kernel:\n  ${listed}")
  endif()
endforeach()
if(checked EQUAL 0)
  message(FATAL_ERROR "no object matches ${PATTERN}")
endif()
