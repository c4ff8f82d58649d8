# The tests' own code is built with little optimization: it compiles in half the time or
# less, and nothing it checks depends on it, since the program's code it calls keeps the
# build's optimization. Under the sanitizers it is not optimized at all.
function(tidlist_test_code_optimization target)
  if(TIDLIST_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  else()
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()
