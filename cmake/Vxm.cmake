# Helpers shared by every folder's CMakeLists.txt.

# vxm_library(NAME [DIR dir] [DEPS targets...] [PKGS modules...] [PUBLIC_PKGS modules...])
# Builds a static library from every .cpp under DIR (default: NAME), recursively.
# Headers are included as "NAME/header.h" from the source root. PKGS are
# pkg-config modules used only inside the library; PUBLIC_PKGS appear in its headers.
function(vxm_library name)
  cmake_parse_arguments(A "" "DIR" "DEPS;PKGS;PUBLIC_PKGS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_SOURCE_DIR}/${name})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  if(NOT srcs)
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  foreach(scope PRIVATE PUBLIC)
    if(scope STREQUAL PRIVATE)
      set(pkgs ${A_PKGS})
    else()
      set(pkgs ${A_PUBLIC_PKGS})
    endif()
    foreach(pkg IN LISTS pkgs)
      string(MAKE_C_IDENTIFIER "${pkg}" id)
      if(NOT TARGET PkgConfig::${id})
        pkg_check_modules(${id} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
      endif()
      target_link_libraries(${name} ${scope} PkgConfig::${id})
    endforeach()
  endforeach()
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
endfunction()

# vxm_test_program(NAME DIR dir LIBS targets...)
# One GoogleTest program from the .cpp files directly in DIR, plus one program
# NAME_<sub> for each subfolder <sub> of DIR (its files taken recursively), so
# that work on one area never stops another area's tests from building. Each
# test case is registered with CTest so the suite runs in parallel.
function(vxm_test_program name)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB top CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  _vxm_test_exe(${name} "${top}" "${A_LIBS}")
  file(GLOB subs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${A_DIR}/*)
  foreach(sub IN LISTS subs)
    if(IS_DIRECTORY ${sub})
      get_filename_component(subname ${sub} NAME)
      file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${sub}/*.cpp)
      string(REGEX REPLACE "_tests$" "" base ${name})
      _vxm_test_exe(${base}_${subname}_tests "${srcs}" "${A_LIBS}")
    endif()
  endforeach()
endfunction()

function(_vxm_test_exe name srcs libs)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VXM_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    VXM_SHARED_DIR="${VXM_SHARED_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60)
endfunction()

# vxm_bench_programs(LAYER DIR dir LIBS targets...)
# One Google Benchmark program per .cpp in DIR: bench/LAYER/foo.cpp becomes
# LAYER_foo_bench in the build's bench/ folder.
function(vxm_bench_programs layer)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  foreach(src IN LISTS srcs)
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "_bench$" "" stem ${stem})
    set(name ${layer}_${stem}_bench)
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark benchmark::benchmark_main)
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/bench)
    target_compile_definitions(${name} PRIVATE
      VXM_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
      VXM_SHARED_DIR="${VXM_SHARED_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endfunction()

# vxm_corpus_fontconfig(TARGET...)
# A fontconfig file (written at configure time) that holds only the fonts of
# the shared SVG test corpus, with the generic families mapped as the scoring
# tool (../shared/tools/svgscore.py) maps them; each target gets its path as
# VXM_CORPUS_FONTCONFIG, to set FONTCONFIG_FILE from when it is unset.
function(vxm_corpus_fontconfig)
  set(conf "${CMAKE_BINARY_DIR}/corpus-fonts.conf")
  set(fonts "${VXM_SHARED_DIR}/corpora/resvg-tests/fonts")
  file(WRITE "${conf}" "<?xml version=\"1.0\"?>
<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">
<fontconfig>
  <dir>${fonts}</dir>
  <cachedir>${CMAKE_BINARY_DIR}/corpus-fc-cache</cachedir>
  <alias binding=\"same\"><family>serif</family><prefer><family>Noto Serif</family></prefer></alias>
  <alias binding=\"same\"><family>sans-serif</family><prefer><family>Noto Sans</family></prefer></alias>
  <alias binding=\"same\"><family>sans</family><prefer><family>Noto Sans</family></prefer></alias>
  <alias binding=\"same\"><family>cursive</family><prefer><family>Yellowtail</family></prefer></alias>
  <alias binding=\"same\"><family>fantasy</family><prefer><family>Sedgwick Ave Display</family></prefer></alias>
  <alias binding=\"same\"><family>monospace</family><prefer><family>Noto Mono</family></prefer></alias>
  <match target=\"pattern\"><edit name=\"family\" mode=\"append_last\"><string>Noto Serif</string></edit></match>
</fontconfig>
")
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      target_compile_definitions(${t} PRIVATE VXM_CORPUS_FONTCONFIG="${conf}")
    endif()
  endforeach()
endfunction()
