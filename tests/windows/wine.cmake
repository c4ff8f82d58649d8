# tidlist_wine_fixture(PREFIX): the CTest fixture `wine` of this directory's
# tests: one Wine server with its services for the run, in the Wine prefix
# PREFIX, started first and stopped last (tests/windows/wine_server.sh).
function(tidlist_wine_fixture prefix)
  set(script "${PROJECT_SOURCE_DIR}/tests/windows/wine_server.sh")
  add_test(NAME wine_server_start COMMAND sh "${script}" start)
  add_test(NAME wine_server_stop COMMAND sh "${script}" stop)
  set_tests_properties(wine_server_start PROPERTIES
    FIXTURES_SETUP wine ENVIRONMENT "WINEPREFIX=${prefix}" TIMEOUT 300)
  set_tests_properties(wine_server_stop PROPERTIES
    FIXTURES_CLEANUP wine ENVIRONMENT "WINEPREFIX=${prefix}")
endfunction()
