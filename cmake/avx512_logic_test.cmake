# tidlist_avx512_logic_test(NAME ENTRY_SOURCE): the sixteen-lane kernel built for AVX2, linked
# into the test NAME (which then defines TIDLIST_AVX512_LOGIC_BUILD and tests its entry points
# in its kernel table), so that its logic is tested on CPUs without AVX-512. ENTRY_SOURCE is built once per entry point, each in an
# object of its own, so that the three compile side by side instead of one after the other;
# at -O1, since the test checks what the code computes, and the fully optimized build of the
# fused pass alone takes a 2-core build minutes. Each object is held to the kernel linkage
# rule (src/kernels/CMakeLists.txt).
function(tidlist_avx512_logic_test name entry_source)
  set(points
    boot_match_avx512 kAvx512LogicBootMatch
    frequent_states_avx512 kAvx512LogicFrequentStates
    drift_match_avx512 kAvx512LogicDriftMatch
    pair_states_avx512 kAvx512LogicPairStates
    date_times_with_tags_avx512 kAvx512LogicDateTimesWithTags)
  set(objects "")
  while(points)
    list(POP_FRONT points function entry_name)
    set(part ${name}_${function})
    add_library(${part} OBJECT ${entry_source})
    target_link_libraries(${part} PRIVATE tidlist_kernels)
    target_compile_definitions(${part} PRIVATE
      TIDLIST_AVX512_LOGIC_FUNCTION=${function} TIDLIST_AVX512_LOGIC_NAME=${entry_name})
    target_compile_options(${part} PRIVATE -mavx2 -mbmi2 -Wno-psabi -O1)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:${part}>)
    target_compile_definitions(${name} PRIVATE TIDLIST_AVX512_LOGIC_BUILD)
    list(APPEND objects $<TARGET_OBJECTS:${part}>)
  endwhile()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} "-DOBJECTS=${objects}"
      "-DPATTERN=/boot_kernel_avx512_logic_entry\\.cpp\\.o(bj)?$"
      -P ${PROJECT_SOURCE_DIR}/cmake/check_kernel_linkage.cmake
    VERBATIM)
endfunction()
