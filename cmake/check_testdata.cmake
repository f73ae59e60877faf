# Stops with an error when the test data at MORVALUNE_TESTDATA is incomplete.
# Tests are registered from the test data (one per vector file and per test
# image): data missing in part would leave tests out unnoticed. Included by
# the top CMakeLists.txt, and run on its own by a test:
#   cmake -DMORVALUNE_TESTDATA=DIR -P cmake/check_testdata.cmake
foreach(part "m68000/*.json.gz:127" "z80/*.json.gz:1604" "z80/zex/zexdoc.com:1" "roms/*.bin:8"
             "roms/*.gen:3")
  string(REPLACE ":" ";" part "${part}")
  list(GET part 0 pattern)
  list(GET part 1 wanted)
  file(GLOB found "${MORVALUNE_TESTDATA}/${pattern}")
  list(LENGTH found count)
  if(NOT count EQUAL wanted)
    message(FATAL_ERROR "test data incomplete: ${MORVALUNE_TESTDATA}/${pattern} gives ${count} files, "
                        "wanted ${wanted}. Set MORVALUNE_TESTDATA to the test data (by default tests/data "
                        "of the checkout), or configure with -DBUILD_TESTING=OFF.")
  endif()
endforeach()
