# Read by ctest (through a test program's include file, see
# vxm_test_entries in Vxm.cmake): one ctest entry per GoogleTest suite of a
# program, in place of one per test. Every test still runs; a process start
# (about 120 shared libraries to load, Qt's start for the window programs) is
# paid once per suite instead of once per test.
#
# An entry is named after its suite ("PdfModelCorpus", "Shards/ModelCorpus")
# and runs `PROGRAM --gtest_filter=SUITE.*`; a failure names the failing test
# in the output ctest shows. A suite all of whose tests skip is reported
# skipped; one that runs a test and skips others passes (its output lists the
# skipped ones). A disabled test keeps an entry of its own, marked disabled. A
# suite name that an earlier program already gave an entry gets the program's
# name after an "@". A program whose test list cannot be read gets one failing
# entry, PROGRAM_NOT_LISTED, that shows why.

# ctest reads its files under the oldest policies; the functions below keep
# these (empty list items, IN_LIST).
cmake_policy(VERSION 3.25)

# vxm_gtest_suites_list(PROGRAM WORKDIR TIMEOUT OUT): writes to OUT the
# program's suites, one line each: the suite, "|", and the disabled tests'
# names separated by ",", then "|" and 1 when the suite
# has a test that is not disabled. Writes "!" and the reason when the program
# cannot list its tests.
function(vxm_gtest_suites_list program workdir timeout out)
  execute_process(COMMAND "${program}" --gtest_list_tests WORKING_DIRECTORY "${workdir}" TIMEOUT ${timeout}
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE "\n" " " errors "${rc} ${errors}")
    file(WRITE "${out}" "!${errors}\n")
    return()
  endif()
  # No suite or test name of GoogleTest holds ";" or brackets; a value
  # printed after "#" may, and is dropped with its line's rest.
  string(REGEX REPLACE "[][;]" "_" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(text "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line MATCHES "^  +([^ ]+)$")
      set(test "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_" OR test MATCHES "^DISABLED_")
        list(APPEND disabled "${test}")
      else()
        set(runs 1)
      endif()
    elseif(line MATCHES "^([^ ]+)\\.$")
      if(suite)
        string(REPLACE ";" "," disabled "${disabled}")
        string(APPEND text "${suite}|${disabled}|${runs}\n")
      endif()
      set(suite "${CMAKE_MATCH_1}")
      set(disabled "")
      set(runs "")
    endif()
  endforeach()
  if(suite)
    string(REPLACE ";" "," disabled "${disabled}")
    string(APPEND text "${suite}|${disabled}|${runs}\n")
  endif()
  file(WRITE "${out}" "${text}")
endfunction()

# vxm_gtest_suites_add(PROGRAM NAME WORKDIR LIST PROPERTIES...): the entries
# of the suites that LIST holds (as vxm_gtest_suites_list wrote it), each
# with WORKDIR and the properties given.
macro(vxm_gtest_suites_add _program _name _workdir _list)
  file(STRINGS "${_list}" _vxm_lines)
  foreach(_vxm_line IN LISTS _vxm_lines)
    if(_vxm_line MATCHES "^!(.*)")
      add_test("${_name}_NOT_LISTED" "${_program}" --gtest_list_tests)
      set_tests_properties("${_name}_NOT_LISTED" PROPERTIES WORKING_DIRECTORY "${_workdir}"
                           FAIL_REGULAR_EXPRESSION ".*" ${ARGN})
      message(WARNING "${_program} --gtest_list_tests failed: ${CMAKE_MATCH_1}")
      continue()
    endif()
    string(REPLACE "|" ";" _vxm_fields "${_vxm_line}|")
    list(GET _vxm_fields 0 _vxm_suite)
    list(GET _vxm_fields 1 _vxm_disabled)
    list(GET _vxm_fields 2 _vxm_runs)
    string(REGEX REPLACE "^DISABLED_" "" _vxm_entry "${_vxm_suite}")
    if(_vxm_entry IN_LIST VXM_GTEST_SUITE_ENTRIES)
      string(APPEND _vxm_entry "@${_name}")
    endif()
    list(APPEND VXM_GTEST_SUITE_ENTRIES "${_vxm_entry}")
    if(_vxm_runs)
      add_test("${_vxm_entry}" "${_program}" "--gtest_filter=${_vxm_suite}.*")
      # Skipped only when no test of the suite passed and none failed: the
      # summary then ends with the list of skipped tests (and the count of
      # disabled ones).
      set_tests_properties("${_vxm_entry}" PROPERTIES WORKING_DIRECTORY "${_workdir}"
        SKIP_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*(\n  YOU HAVE [0-9]+ DISABLED TESTS?\n\n)?$"
        ${ARGN})
    endif()
    string(REPLACE "," ";" _vxm_disabled "${_vxm_disabled}")
    foreach(_vxm_test IN LISTS _vxm_disabled)
      string(REGEX REPLACE "^DISABLED_" "" _vxm_shown "${_vxm_test}")
      add_test("${_vxm_entry}.${_vxm_shown}" "${_program}" "--gtest_filter=${_vxm_suite}.${_vxm_test}"
               --gtest_also_run_disabled_tests)
      set_tests_properties("${_vxm_entry}.${_vxm_shown}" PROPERTIES DISABLED TRUE)
    endforeach()
  endforeach()
endmacro()
