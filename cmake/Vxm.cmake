# Helpers shared by every folder's CMakeLists.txt.

# vxm_library(NAME [DIR dir] [DEPS targets...] [PKGS pkg-config modules...])
# Builds a static library from every .cpp under DIR (default: NAME), recursively.
# Headers are included as "NAME/header.h" from the source root.
function(vxm_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS;PKGS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_SOURCE_DIR}/${name})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  foreach(pkg IN LISTS A_PKGS)
    string(MAKE_C_IDENTIFIER "${pkg}" id)
    if(NOT TARGET PkgConfig::${id})
      pkg_check_modules(${id} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
    endif()
    target_link_libraries(${name} PRIVATE PkgConfig::${id})
  endforeach()
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# vxm_test_program(NAME DIR dir LIBS targets...)
# One GoogleTest program from every .cpp in DIR (recursively); each test case
# is registered with CTest so the suite runs in parallel.
function(vxm_test_program name)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VXM_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    VXM_SHARED_DIR="${VXM_SHARED_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES ENVIRONMENT "VXM_FIXTURES_DIR=${CMAKE_SOURCE_DIR}/tests/fixtures")
endfunction()

# vxm_bench_program(NAME DIR dir LIBS targets...)
function(vxm_bench_program name)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/bench)
  target_compile_definitions(${name} PRIVATE
    VXM_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    VXM_SHARED_DIR="${VXM_SHARED_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
