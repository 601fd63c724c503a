# Helpers shared by every folder's CMakeLists.txt.

# ---------------------------------------------------------------------------
# Build time: the standing rules (tests/README.md, "Build time", says the same
# for test authors). A cold `./dev test` on 2 cores must stay well under 45
# minutes as the application grows; measure with `./dev build-report`.
#
# - Every library (of VXM_PCH_MIN_SOURCES translation units or more: sources,
#   or batches when it compiles in batches) and every batched test program
#   made by the helpers below (whose holder, see below, has as many batches)
#   gets a precompiled header: the standard
#   headers of VXM_PCH_STD, GoogleTest for tests, and the heavy outside headers
#   that the libraries it links show in their own headers (qpdf, Qt,
#   nlohmann::json). Benchmark programs (one file each) share one per
#   folder of VXM_BENCH_PCH_MIN_PROGRAMS (5) programs or more; a folder with
#   fewer pays more for the header than it saves. Folders never call
#   target_precompile_headers themselves. A library whose public headers
#   include another heavy outside header names it in PUBLIC_PCH; Qt modules
#   and qpdf are recognised from DEPS and PUBLIC_PKGS.
# - Only outside headers (angle brackets, never a header of this project) go
#   into a precompiled header: editing a project header then rebuilds only
#   the files that include it, and the compiler cache still hits in a clone in
#   another folder.
# - Test (and benchmark) programs that link the same libraries share one
#   precompiled header (REUSE_FROM a holder made for them): a new test
#   folder costs no new one. As for a library, the header is made only when
#   the programs sharing it compile VXM_PCH_MIN_SOURCES batches or more
#   (counted once every folder is read): the header of a test holder costs
#   6-17 s of CPU and saves each batch 1-4 s, so a holder of a few batches
#   lost 3-14 s. A program may add definitions of its own; one
#   that changes what the precompiled headers depend on (a macro the outside
#   headers test, -f or -m options) gets GCC's "precompiled header ... not
#   used" warning and compiles slowly: give such a program its own LIBS list.
#   Nothing that names an absolute path (a folder of this clone) may reach the
#   -D options of a file that uses a precompiled header, nor the header's own
#   flags: the cache would miss them in every other clone (test and benchmark
#   programs get their folders from the build's vxm_test_paths.h instead, and
#   the few that need another path of the clone from vxm_path_header; Qt's
#   QT_TESTCASE_BUILDDIR/SOURCEDIR are taken off Qt6::Test, so never use
#   QFINDTESTDATA or QTEST_MAIN).
#   GCC uses a precompiled header only when it is the first file a compile
#   reads, and says nothing otherwise: never -include another file ahead of
#   it. Those headers reach a batched program from the first line of each
#   batch (_vxm_prelude_add); a program that is not batched gets no
#   precompiled header. tests/cmake/pch_used_test.py (ctest cmake_pch_used)
#   checks from ninja's dependencies that every object given one used it.
# - Test sources compile at -Og (the code under test keeps the build type's
#   optimisation). -O0 compiles the test batches only 6% faster (837 -> 789
#   CPU-s), and the inline code of the libraries' headers that a test file
#   compiles then runs at -O0 wherever the linker keeps the test's copy: the
#   path-operation corpus run took 317 s instead of 33, the text-editing one
#   273 s instead of 57. So do benchmark sources in the test build, which
#   builds them only to check that they compile (VXM_BENCH_OPTIMIZE; ./dev
#   bench makes its figures in a folder of its own at the build type's level).
#   Libraries keep the build type's optimisation under CI too, so CI tests
#   the code a release ships: -O1 (VXM_LIBRARY_OPTIMIZE=OFF) compiles them
#   6-26% faster, but the tests then run about 11% slower, and the two-core
#   run gained at most half a minute; ./dev bench warns on such a build.
#   The compiler is GCC: clang++-16 at the same flags compiled the test
#   batches 40-110% slower (its -Og is -O1) for the same library batches, 26%
#   more in all over the measured steps.
#   With CI=true GCC first collects its garbage at 1 GB of heap instead of
#   128 MB (VXM_GCC_HEAP_MB): compiles take about 7% less CPU time and 15-30%
#   more memory (at most about 2 GB for the largest test batch).
#   With CI=true the build carries no
#   debug information (VXM_DEBUG_INFO=none): even line tables made objects six
#   times larger and each test program about 100 MB, nearly all of it debug
#   sections, which CI never reads; developers keep full debug information.
# - A developer's build links the project's own libraries as shared
#   libraries (VXM_SHARED_LIBS, build/lib/), CI's as archives. With archives
#   each of the 151 test programs held the application's code and its line
#   tables, about 150 MB each: the build folder took 32 GB after ./dev test,
#   22.4 GB of it test programs. Shared, the libraries hold them once (344
#   MB), the test programs about 670 MB in all, and the folder takes about
#   6.5 GB (du -s after ./dev test): the split debug information (.dwo, 1.9
#   GB) and the objects (1.6 GB) are most of it. Each library's users link
#   what it links privately, as they would its archive; the units compile
#   with the same commands either way. CI keeps archives: its programs carry
#   no debug information, and its test processes (the corpus tools start
#   one a file) do not load forty more libraries.
# - Headers stay light: a header that other layers include never includes
#   qpdf, Qt, HarfBuzz, ICU, Cairo or GoogleTest when a forward declaration
#   or a narrower header serves; Qt only in the app-side folders.
# - Sources compile in batches, each batch one translation unit, so the
#   precompiled header, the project headers and every inline function and
#   template they share are compiled once per batch instead of once per file:
#   a test program's files in batches of VXM_UNITY_BATCH (32), every
#   library's in batches of VXM_LIBRARY_BATCH (16; a batch of 16 takes 10-30
#   s; VXM_ONE_FILE_REBUILDS=1 at the first configure gives 8 and 1, so that
#   a developer's one-line change recompiles one file), or of its own
#   BATCH_SIZE when batching (app, engines, models: 32, 9-20% less CPU time
#   than batches of 16). The batches
#   follow path order, except that cmake/unity_batches.py never puts two files
#   that define one name at namespace scope (a helper in an anonymous
#   namespace, a static, a constant, a type) into one batch (the same
#   using-declaration in two files is no clash). What it cannot
#   see stays each file's own rule, in libraries as in tests: a file-local
#   name never repeats a name that a header of this project declares in the
#   same namespace (trim() beside svgscene::trim()); no using-declaration or
#   file-scope `using namespace` that reaches the next files of the batch
#   (inside a function, or the program's own test namespace, is fine);
#   #undef what you #define; include what you use. A library source with
#   options, definitions or include folders of its own, or marked
#   `set_source_files_properties(file PROPERTIES VXM_ALONE ON)`, compiles
#   alone. Everyone's build, CI's too, uses the same batches; `./dev
#   check-includes [FILE...]` compiles sources alone with the build's own
#   flags (cmake/check_includes.py), so a file that leans on what a batch
#   neighbour includes is caught before it lands.
# - ctest runs each GoogleTest suite in one process (VXM_TEST_ENTRIES=suite,
#   cmake/VxmGTestSuites.cmake): a process start costs 12-55 ms (the dynamic
#   loader over about 120 shared libraries), paid then once per suite rather
#   than once per test; so no test may leave state behind that breaks the
#   next one. VXM_TEST_ENTRIES=test gives one entry per test. `./dev test`
#   runs two entries a job at once (TEST_JOBS), since many mostly wait; a
#   test that keeps several processes busy itself sets PROCESSORS
#   (tests/CMakeLists.txt).
set(VXM_TEST_ENTRIES suite CACHE STRING
    "What one ctest entry runs of a GoogleTest program: a suite (one process for all its tests) or a test")
set_property(CACHE VXM_TEST_ENTRIES PROPERTY STRINGS suite test)
if(NOT VXM_TEST_ENTRIES MATCHES "^(suite|test)$")
  message(FATAL_ERROR "VXM_TEST_ENTRIES must be suite or test, not '${VXM_TEST_ENTRIES}'")
endif()
option(VXM_PCH "Precompile the heavy headers of each library and program" ON)
set(VXM_PCH_MIN_SOURCES 8 CACHE STRING
    "The fewest translation units (sources, or batches) a library, or the programs sharing one, need to get a precompiled header")
set(VXM_BENCH_PCH_MIN_PROGRAMS 5 CACHE STRING
    "The fewest benchmark programs a folder needs for them to share a precompiled header")

# One grouping for everyone: a fresh clone, CI and a developer's build compile
# the same translation units (tests/cmake/same_units_test.py compares the two
# configurations), so what CI passes is what a newcomer builds. CI=true changes
# only what no source can observe: debug information, GCC's heap and whether
# the project's libraries are linked as archives or shared libraries. A
# developer who wants a one-line change to recompile one file opts in with
# VXM_ONE_FILE_REBUILDS=1 at the first configure (libraries one file a
# compile, test programs in batches of 8), and runs ./dev check-includes
# before landing.
set(_vxm_debug_default full)
set(_vxm_library_batch_default 16)
set(_vxm_unity_batch_default 32)
set(_vxm_gcc_heap_default 0)
if("$ENV{CI}" MATCHES "^([Tt][Rr][Uu][Ee]|1|[Yy][Ee][Ss])$")
  set(_vxm_gcc_heap_default 1024)
  set(_vxm_debug_default none)
endif()
if("$ENV{VXM_ONE_FILE_REBUILDS}" MATCHES "^([Tt][Rr][Uu][Ee]|1|[Yy][Ee][Ss])$")
  set(_vxm_library_batch_default 1)
  set(_vxm_unity_batch_default 8)
endif()
# The project's own libraries: shared in a developer's build, archives in
# CI's ("Build time" above). Set at a folder's first configure; a build folder
# configured before this option took the default of the configure that met it.
set(_vxm_shared_libs_default ON)
if("$ENV{CI}" MATCHES "^([Tt][Rr][Uu][Ee]|1|[Yy][Ee][Ss])$")
  set(_vxm_shared_libs_default OFF)
endif()
option(VXM_SHARED_LIBS "Build the project's own libraries as shared libraries (a developer's build; CI's: static)"
       ${_vxm_shared_libs_default})
option(VXM_BENCH_OPTIMIZE "Compile benchmark sources at the build type's optimisation, one program a file (OFF, the default: -Og, in batches; ./dev bench builds its own folder with ON)"
       OFF)
option(VXM_LIBRARY_OPTIMIZE "Compile library sources at the build type's optimisation (OFF: -O1)" ON)
set(VXM_UNITY_BATCH ${_vxm_unity_batch_default} CACHE STRING
    "Test files compiled together in one batch (1: each file alone)")
set(VXM_LIBRARY_BATCH ${_vxm_library_batch_default} CACHE STRING
    "Sources of a BATCH library compiled together in one batch (1: each file alone)")
set(VXM_DEBUG_INFO ${_vxm_debug_default} CACHE STRING
    "Debug information with -g: full (developers), lines (line tables only) or none (CI's default)")
set_property(CACHE VXM_DEBUG_INFO PROPERTY STRINGS full lines none)
if(VXM_DEBUG_INFO STREQUAL "lines")
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
elseif(VXM_DEBUG_INFO STREQUAL "none")
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-g0>)
elseif(VXM_DEBUG_INFO STREQUAL "full")
  # Each object's debug information stays in a .dwo file beside it instead of
  # being copied into every program that links it (and no name index, which
  # the split form would add to each program): the test programs link most
  # libraries each, and with the information inside them a developer's build
  # folder took 52 GB (43 GB of it test programs of about 570 MB each).
  add_compile_options($<$<CONFIG:RelWithDebInfo,Debug>:-gsplit-dwarf> $<$<CONFIG:RelWithDebInfo,Debug>:-gno-pubnames>)
elseif(NOT VXM_DEBUG_INFO STREQUAL "full")
  message(FATAL_ERROR "VXM_DEBUG_INFO must be full, lines or none, not '${VXM_DEBUG_INFO}'")
endif()
set(VXM_GCC_HEAP_MB ${_vxm_gcc_heap_default} CACHE STRING
    "MB of heap GCC fills before it first collects its garbage (ggc-min-heapsize; 0: GCC's own, at most 128 MB)")
if(NOT VXM_GCC_HEAP_MB MATCHES "^[0-9]+$")
  message(FATAL_ERROR "VXM_GCC_HEAP_MB must be a number of MB, not '${VXM_GCC_HEAP_MB}'")
endif()
if(VXM_GCC_HEAP_MB GREATER 0 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  math(EXPR _vxm_gcc_heap_kb "${VXM_GCC_HEAP_MB} * 1024")
  add_compile_options(--param=ggc-min-heapsize=${_vxm_gcc_heap_kb})
endif()

# The system's python3 first: it carries the packages deps/ installs (numpy,
# Pillow) that the corpus floors score with; one earlier on PATH may not. It
# also forms the batches (_vxm_unity_batches).
find_program(VXM_PYTHON3 NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(VXM_PYTHON3 NAMES python3)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/cmake/unity_batches.py)

# The standard headers most sources include, in every precompiled header.
set(VXM_PCH_STD <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
    <limits> <map> <memory> <optional> <set> <sstream> <string> <string_view> <unordered_map> <utility>
    <vector>)

# The outside headers that come with a dependency named in DEPS, PUBLIC_PKGS
# or a program's LIBS (one row per heavy dependency; add a row for a new one).
function(_vxm_pch_of_dep out dep)
  set(h "")
  if(dep STREQUAL "Qt6::Core")
    set(h <QObject> <QString> <QByteArray> <QList> <QVariant> <QTimer> <QCoreApplication>)
  elseif(dep STREQUAL "Qt6::Gui")
    set(h <QObject> <QString> <QByteArray> <QList> <QVariant> <QTimer> <QCoreApplication>
          <QGuiApplication> <QImage> <QPainter> <QEvent>)
  elseif(dep STREQUAL "Qt6::Widgets")
    set(h <QObject> <QString> <QByteArray> <QList> <QVariant> <QTimer> <QCoreApplication>
          <QGuiApplication> <QImage> <QPainter> <QEvent> <QApplication> <QWidget>)
  elseif(dep STREQUAL "Qt6::Test")
    set(h <QTest>)
  elseif(dep STREQUAL "libqpdf")
    set(h <qpdf/QPDF.hh> <qpdf/QPDFObjectHandle.hh> <qpdf/QPDFObjGen.hh> <qpdf/Buffer.hh> <qpdf/Constants.h>)
  elseif(TARGET ${dep})
    get_target_property(h ${dep} VXM_PUBLIC_PCH)
    if(NOT h)
      set(h "")
    endif()
  endif()
  set(${out} ${h} PARENT_SCOPE)
endfunction()

# _vxm_pch_of_deps(OUT deps...): the outside headers of all DEPS, in order.
function(_vxm_pch_of_deps out)
  set(all "")
  foreach(dep IN LISTS ARGN)
    _vxm_pch_of_dep(h ${dep})
    list(APPEND all ${h})
  endforeach()
  list(REMOVE_DUPLICATES all)
  set(${out} ${all} PARENT_SCOPE)
endfunction()

function(_vxm_precompile target)
  if(VXM_PCH)
    set(headers ${ARGN})
    list(REMOVE_DUPLICATES headers)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# _vxm_shared_pch(TARGET KIND FRAMEWORK_HEADER LIBS...): the precompiled header
# of a program of KIND (test or bench). Programs of one kind linking the same
# LIBS compile with the same flags, so they share one precompiled header, made
# by a small object library of its own (vxm_pch_KIND_<first lib>) that gets the same
# settings (_vxm_KIND_settings) and that nothing else changes: a definition or
# option later added to one program never spoils the header for the others.
function(_vxm_shared_pch target kind framework)
  if(NOT VXM_PCH)
    return()
  endif()
  set(libs ${ARGN})
  list(GET libs 0 first)
  string(MAKE_C_IDENTIFIER "${first}" first)
  set(holder vxm_pch_${kind}_${first})
  if(TARGET ${holder})
    get_target_property(held ${holder} VXM_PCH_LIBS)
    if(NOT held STREQUAL "${libs}")
      string(MD5 key "${libs}")
      string(SUBSTRING ${key} 0 8 key)
      set(holder ${holder}_${key})
    endif()
  endif()
  if(NOT TARGET ${holder})
    set(src ${CMAKE_BINARY_DIR}/vxm_pch/${holder}.cpp)
    if(NOT EXISTS ${src})
      file(WRITE ${src} "// Holds the precompiled header that the ${kind} programs linking ${libs} share.\n")
    endif()
    add_library(${holder} OBJECT EXCLUDE_FROM_ALL ${src})
    set_property(TARGET ${holder} PROPERTY VXM_PCH_LIBS "${libs}")
    # Executables compile as position-independent executables, as this does.
    set_target_properties(${holder} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    cmake_language(CALL _vxm_${kind}_settings ${holder} "${libs}")
    _vxm_pch_of_deps(inherited ${libs})
    set_property(TARGET ${holder} PROPERTY VXM_PCH_HEADERS ${framework} ${VXM_PCH_STD} ${inherited})
    get_property(holders GLOBAL PROPERTY VXM_PCH_HOLDERS)
    if(NOT holders)
      cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vxm_shared_pch_finish)
    endif()
    set_property(GLOBAL APPEND PROPERTY VXM_PCH_HOLDERS ${holder})
  endif()
  set_property(TARGET ${holder} APPEND PROPERTY VXM_PCH_USERS ${target})
endfunction()

# _vxm_shared_pch_finish(): at the end of the top folder, when every program
# has its sources, each holder whose programs compile VXM_PCH_MIN_SOURCES
# batches or more makes its precompiled header and they use it; fewer pay
# more for the header than it saves them (the header of a test holder takes
# 6-17 s, and saves a batch 1-4 s).
function(_vxm_shared_pch_finish)
  get_property(holders GLOBAL PROPERTY VXM_PCH_HOLDERS)
  foreach(holder IN LISTS holders)
    get_target_property(users ${holder} VXM_PCH_USERS)
    set(units 0)
    foreach(user IN LISTS users)
      get_target_property(srcs ${user} SOURCES)
      list(FILTER srcs INCLUDE REGEX "/vxm_unity/[^/]*\\.cpp$")
      list(LENGTH srcs n)
      math(EXPR units "${units} + ${n}")
    endforeach()
    if(units GREATER_EQUAL VXM_PCH_MIN_SOURCES)
      get_target_property(headers ${holder} VXM_PCH_HEADERS)
      _vxm_precompile(${holder} ${headers})
      foreach(user IN LISTS users)
        target_precompile_headers(${user} REUSE_FROM ${holder})
      endforeach()
    endif()
  endforeach()
endfunction()

# vxm_library(NAME [DIR dir] [DEPS targets...] [PKGS modules...] [PUBLIC_PKGS modules...]
#             [PUBLIC_PCH headers...] [BATCH [BATCH_SIZE n]])
# Builds a library (static, or shared with VXM_SHARED_LIBS) from every .cpp under DIR (default: NAME), recursively.
# Headers are included as "NAME/header.h" from the source root. PKGS are
# pkg-config modules used only inside the library; PUBLIC_PKGS appear in its headers.
# PUBLIC_PCH: heavy outside headers its own headers include (<nlohmann/json.hpp>),
# precompiled for it and for everything that links it (see "Build time" above).
# BATCH: its sources compile in batches of VXM_LIBRARY_BATCH (see above).
# BATCH_SIZE: batches of n instead, whenever VXM_LIBRARY_BATCH is above 1 (a
# library whose batches of 16 spend much of their time on what they share): pdf
# gains nothing at 32, and the scene's sources do not compile in batches of 32,
# where a file-local Piece or Point meets a header's own).
function(vxm_library name)
  cmake_parse_arguments(A "BATCH" "DIR;BATCH_SIZE" "DEPS;PKGS;PUBLIC_PKGS;PUBLIC_PCH" ${ARGN})
  set(batch_size ${VXM_LIBRARY_BATCH})
  if(A_BATCH_SIZE AND VXM_LIBRARY_BATCH GREATER 1)
    set(batch_size ${A_BATCH_SIZE})
  endif()
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_SOURCE_DIR}/${name})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  if(NOT srcs)
    return()
  endif()
  if(VXM_SHARED_LIBS)
    add_library(${name} SHARED ${srcs})
    # No NAME_EXPORTS definition: the units compile with the same commands as
    # CI's static ones (tests/cmake/same_units_test.py). The libraries find
    # each other beside themselves once installed (lib/vxm).
    set_target_properties(${name} PROPERTIES DEFINE_SYMBOL "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
                                             INSTALL_RPATH "$ORIGIN")
  else()
    add_library(${name} STATIC ${srcs})
  endif()
  set_property(GLOBAL APPEND PROPERTY VXM_LIBRARIES ${name})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(NOT VXM_LIBRARY_OPTIMIZE)
    target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
  endif()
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
      if(VXM_SHARED_LIBS AND scope STREQUAL PRIVATE)
        # Its users link what it links, as they would its archive: a program
        # calling one of them itself (a test drawing with Cairo) finds it.
        target_link_libraries(${name} INTERFACE "$<LINK_ONLY:PkgConfig::${id}>")
      endif()
    endforeach()
  endforeach()
  if(A_DEPS)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  endif()
  _vxm_pch_of_deps(public ${A_PUBLIC_PKGS} ${A_DEPS})
  list(PREPEND public ${A_PUBLIC_PCH})
  list(REMOVE_DUPLICATES public)
  set_property(TARGET ${name} PROPERTY VXM_PUBLIC_PCH ${public})
  # A precompiled header costs as much as several translation units: a library
  # of few sources, or of few batches, compiles faster without its own (its
  # programs still get theirs). A batched library decides once its batches
  # are formed (_vxm_library_batches).
  if(A_BATCH AND batch_size GREATER 1)
    set_property(TARGET ${name} PROPERTY VXM_BATCH_SIZE ${batch_size})
    # At the end of the folder's CMakeLists.txt, when its source properties are set.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _vxm_library_batches ${name})")
  else()
    list(LENGTH srcs units)
    _vxm_library_pch(${name} ${units})
  endif()
endfunction()

# vxm_module(NAME SOURCES... [DEPS...] [PKGS...]): a library the program opens
# while it runs, the first time a feature needs it (platform/core/shared_library.h),
# so that launching never loads what it brings. Built as modules/libvxm_NAME.so
# and installed in lib/vxm; every program of the build finds it through its
# run path (CMAKE_BUILD_RPATH, top-level CMakeLists.txt), and vxm, every test
# program and every benchmark are built after it (target vxm_modules). A module
# that calls back into the project leaves those symbols to the program that
# opens it (vxm exports its own: ENABLE_EXPORTS).
function(vxm_module name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS;PKGS" ${ARGN})
  add_library(vxm_${name} MODULE ${A_SOURCES})
  target_include_directories(vxm_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(vxm_${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/modules
                                              PREFIX "lib" INSTALL_RPATH "$ORIGIN")
  foreach(pkg IN LISTS A_PKGS)
    string(MAKE_C_IDENTIFIER "${pkg}" id)
    if(NOT TARGET PkgConfig::${id})
      pkg_check_modules(${id} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
    endif()
    target_link_libraries(vxm_${name} PRIVATE PkgConfig::${id})
  endforeach()
  if(A_DEPS)
    target_link_libraries(vxm_${name} PRIVATE ${A_DEPS})
  endif()
  add_dependencies(vxm_modules vxm_${name})
  install(TARGETS vxm_${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vxm)
  set_property(GLOBAL APPEND PROPERTY VXM_MODULES vxm_${name})
endfunction()

# vxm_module_usage(NAME LIBRARIES...): module NAME compiles as the project's
# LIBRARIES' users do (their include folders, definitions and options, their
# own dependencies' too) without linking them: the program that opens the
# module holds the one copy of their code (tests/app/webeditor/module_symbols.sh
# checks that it holds every symbol the module needs).
function(vxm_module_usage name)
  foreach(lib IN LISTS ARGN)
    foreach(kind INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
      set(value "$<TARGET_PROPERTY:${lib},INTERFACE_${kind}>")
      if(kind STREQUAL INCLUDE_DIRECTORIES)
        target_include_directories(vxm_${name} PRIVATE ${value})
      elseif(kind STREQUAL COMPILE_DEFINITIONS)
        target_compile_definitions(vxm_${name} PRIVATE ${value})
      else()
        target_compile_options(vxm_${name} PRIVATE ${value})
      endif()
    endforeach()
  endforeach()
endfunction()

# _vxm_library_pch(NAME UNITS): library NAME's own precompiled header, when it
# compiles UNITS (sources or batches) of VXM_PCH_MIN_SOURCES or more.
function(_vxm_library_pch name units)
  if(units GREATER_EQUAL VXM_PCH_MIN_SOURCES)
    get_target_property(public ${name} VXM_PUBLIC_PCH)
    if(NOT public)
      set(public "")
    endif()
    _vxm_precompile(${name} ${VXM_PCH_STD} ${public})
  endif()
endfunction()

# _vxm_library_batches(NAME): library NAME compiles its plain C++ sources in
# batches (those with options, definitions or include folders of their own
# alone), as the test programs do.
function(_vxm_library_batches name)
  get_target_property(srcs ${name} SOURCES)
  set(batched "")
  foreach(src IN LISTS srcs)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    set(own "")
    foreach(prop COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES VXM_ALONE)
      get_source_file_property(v ${src} ${prop})
      if(v)
        set(own 1)
      endif()
    endforeach()
    if(NOT own)
      list(APPEND batched ${src})
    endif()
  endforeach()
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|c)$")
  list(LENGTH srcs units)
  list(LENGTH batched n)
  if(n LESS 2)
    _vxm_library_pch(${name} ${units})
    return()
  endif()
  get_target_property(batch_size ${name} VXM_BATCH_SIZE)
  _vxm_unity_batches(batches ${name} batch_size ${batched})
  list(LENGTH batches_GROUPS groups)
  math(EXPR units "${units} - ${n} + ${groups}")
  _vxm_library_pch(${name} ${units})
  list(REMOVE_ITEM batches ${batched})
  target_sources(${name} PRIVATE ${batches})
  target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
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
  _vxm_unity_batches(batches ${name} VXM_UNITY_BATCH PRELUDE ${srcs})
  add_executable(${name} ${batches})
  set(made ${batches})
  list(FILTER made INCLUDE REGEX "^${CMAKE_BINARY_DIR}/vxm_unity/")
  if(made)
    _vxm_batch_preludes(${name} ${made})
  endif()
  if(VXM_UNITY_BATCH GREATER 1)
    # In a batch a test file is an included file, so GCC would warn that each
    # test of a fixture kept in an anonymous namespace uses that namespace
    # (it says nothing of the same code compiled alone).
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  _vxm_test_settings(${name} "${libs}")
  if(TARGET vxm_modules)
    add_dependencies(${name} vxm_modules)
  endif()
  _vxm_include_paths_header(${name})
  # A program that is not batched reads its paths header first, with
  # -include, so GCC would not look for a precompiled header after it. One
  # named in VXM_TEST_PROGRAMS_WITHOUT_PCH gets flags later that the shared
  # header was not made with (GCC would not use it).
  get_property(without GLOBAL PROPERTY VXM_TEST_PROGRAMS_WITHOUT_PCH)
  if(made AND NOT name IN_LIST without)
    _vxm_shared_pch(${name} test <gtest/gtest.h> ${libs})
  endif()
  # Text recognition runs OpenMP workers that spin while they wait: on a busy
  # machine (a parallel test run) one thread keeps them from starving each other.
  if(VXM_TEST_ENTRIES STREQUAL "test")
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "OMP_THREAD_LIMIT=1")
  else()
    _vxm_suite_entries(${name} ENVIRONMENT "OMP_THREAD_LIMIT=1")
  endif()
endfunction()

# _vxm_suite_entries(PROGRAM PROPERTIES...): one ctest entry per GoogleTest
# suite of PROGRAM (cmake/VxmGTestSuites.cmake), found when ctest runs, as
# gtest_discover_tests' PRE_TEST mode finds its tests: the list is read
# again whenever the program is newer than it.
function(_vxm_suite_entries name)
  set(dir ${CMAKE_CURRENT_BINARY_DIR})
  set(props "")
  foreach(p IN LISTS ARGN)
    string(APPEND props " [==[${p}]==]")
  endforeach()
  set(include ${dir}/${name}_suites_include.cmake)
  file(GENERATE OUTPUT ${include} CONTENT
"include([==[${CMAKE_SOURCE_DIR}/cmake/VxmGTestSuites.cmake]==])
set(vxm_program [==[$<TARGET_FILE:${name}>]==])
set(vxm_list [==[${dir}/${name}_suites.txt]==])
if(EXISTS \"\${vxm_program}\")
  if(NOT EXISTS \"\${vxm_list}\" OR NOT \"\${vxm_list}\" IS_NEWER_THAN \"\${vxm_program}\"
     OR NOT \"\${vxm_list}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\"
     OR NOT \"\${vxm_list}\" IS_NEWER_THAN [==[${CMAKE_SOURCE_DIR}/cmake/VxmGTestSuites.cmake]==])
    vxm_gtest_suites_list(\"\${vxm_program}\" [==[${dir}]==] 60 \"\${vxm_list}\")
  endif()
  vxm_gtest_suites_add(\"\${vxm_program}\" ${name} [==[${dir}]==] \"\${vxm_list}\"${props})
else()
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
endfunction()

# _vxm_unity_batches(OUT NAME SIZE_VAR srcs...): the sources a target compiles.
# With the variable named SIZE_VAR above 1, the files are compiled in batches
# of at most that many: a generated source per batch, in the build folder's
# vxm_unity/, includes them by paths relative to itself, so the compiler cache
# still hits in a clone in another folder and a compiler message names the
# file itself. The files stay listed (as headers) for editors. cmake/
# unity_batches.py forms the batches: path order, except that two files
# defining the same name at namespace scope never share one (without python,
# plain path order).
function(_vxm_unity_batches out name size_var)
  set(srcs ${ARGN})
  set(prelude OFF)
  if(srcs MATCHES "^PRELUDE;")
    list(POP_FRONT srcs)
    set(prelude ON)
  endif()
  set(size ${${size_var}})
  list(LENGTH srcs n)
  if(size LESS_EQUAL 1 OR n LESS 2)
    set(${out} ${srcs} PARENT_SCOPE)
    return()
  endif()
  list(SORT srcs)
  _vxm_batch_groups(groups ${name} ${size} ${srcs})
  set(dir ${CMAKE_BINARY_DIR}/vxm_unity)
  set(result "")
  set(batch 0)
  set(${out}_GROUPS "")
  foreach(group IN LISTS groups)
    list(APPEND ${out}_GROUPS "${group}")
    string(REPLACE "|" ";" files "${group}")
    set(content "")
    if(prelude)
      set(content "#include \"${name}_${batch}.prelude.h\"\n")
    endif()
    foreach(src IN LISTS files)
      if(src)
        file(RELATIVE_PATH rel ${dir} ${src})
        string(APPEND content "#include \"${rel}\"\n")
      endif()
    endforeach()
    file(CONFIGURE OUTPUT ${dir}/${name}_${batch}.cpp CONTENT "${content}" @ONLY)
    list(APPEND result ${dir}/${name}_${batch}.cpp)
    math(EXPR batch "${batch} + 1")
  endforeach()
  # Batches an earlier configure wrote beyond these (the target had more).
  file(GLOB written ${dir}/${name}_*.cpp)
  foreach(old IN LISTS written)
    get_filename_component(stem ${old} NAME_WE)
    if(stem MATCHES "^${name}_[0-9]+$" AND NOT old IN_LIST result)
      file(REMOVE ${old})
    endif()
  endforeach()
  set_source_files_properties(${srcs} PROPERTIES HEADER_FILE_ONLY ON)
  set(${out} ${result} ${srcs} PARENT_SCOPE)
  set(${out}_GROUPS "${${out}_GROUPS}" PARENT_SCOPE)
endfunction()

# _vxm_batch_groups(OUT NAME SIZE srcs...): the batches of at most SIZE of
# the (sorted) srcs, each one entry of OUT with its files separated by '|',
# as cmake/unity_batches.py forms them (without python, in path order).
function(_vxm_batch_groups out name size)
  set(srcs ${ARGN})
  set(groups "")
  if(VXM_PYTHON3)
    execute_process(COMMAND ${VXM_PYTHON3} ${CMAKE_SOURCE_DIR}/cmake/unity_batches.py ${size} ${srcs}
                    OUTPUT_VARIABLE groups RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(WARNING "cmake/unity_batches.py failed (${rc}): ${name} is batched in path order")
      set(groups "")
    endif()
  endif()
  if(NOT groups)
    set(count 0)
    foreach(src IN LISTS srcs)
      if(count EQUAL size)
        string(APPEND groups "\n")
        set(count 0)
      endif()
      string(APPEND groups "${src}|")
      math(EXPR count "${count} + 1")
    endforeach()
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${groups}")
  set(result "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "\\|$" "" group "${line}")
    list(APPEND result "${group}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# _vxm_include_paths_header(TARGET): the folders' absolute paths
# (VXM_FIXTURES_DIR, VXM_SHARED_DIR) reach test and benchmark programs through
# a header of the build folder included ahead of every source, never as -D
# options nor through the holder of a precompiled header: the compiler cache
# hashes every -D, so a path there would make each object miss in a clone in
# another folder (only the files that use the paths miss now).
function(_vxm_include_paths_header target)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/vxm_test_paths.h CONTENT
       "#define VXM_FIXTURES_DIR \"${CMAKE_SOURCE_DIR}/tests/fixtures\"\n#define VXM_SHARED_DIR \"${VXM_SHARED_DIR}\"\n")
  _vxm_prelude_add(${target} vxm_test_paths.h)
endfunction()

# _vxm_prelude_add(TARGET HEADER): HEADER (a file of the build folder) comes
# ahead of every source of TARGET. A precompiled header is used only when it
# is the first file a compile reads (GCC looks for it no more once any other
# file, even one of macros alone, has been read), so a program whose files
# compile in batches gets its headers from the first line of each batch
# (vxm_unity/<batch>.prelude.h, which includes them by paths relative to
# itself), after the -include of its precompiled header; any other program
# gets them with -include.
function(_vxm_prelude_add target header)
  get_target_property(batched ${target} VXM_PRELUDE_BATCHES)
  if(batched)
    set_property(TARGET ${target} APPEND PROPERTY VXM_PRELUDE ${header})
  else()
    target_compile_options(${target} PRIVATE "SHELL:-include ${CMAKE_BINARY_DIR}/${header}")
  endif()
endfunction()

# _vxm_batch_preludes(TARGET BATCHES...): the prelude of each batch source of
# TARGET (vxm_unity/NAME_N.cpp -> NAME_N.prelude.h) holds TARGET's
# VXM_PRELUDE headers as they stand at generation, after every folder has
# added its own.
function(_vxm_batch_preludes target)
  set(headers "$<TARGET_PROPERTY:${target},VXM_PRELUDE>")
  set(lines "$<$<BOOL:${headers}>:#include \"../$<JOIN:${headers},\"\n#include \"../>\"\n>")
  foreach(batch IN LISTS ARGN)
    string(REGEX REPLACE "\\.cpp$" ".prelude.h" prelude ${batch})
    file(GENERATE OUTPUT ${prelude} CONTENT "// What ${target} includes ahead of its files.\n${lines}")
  endforeach()
  set_property(TARGET ${target} PROPERTY VXM_PRELUDE_BATCHES ON)
endfunction()

# What every test program (and the holder of its precompiled header) gets.
function(_vxm_test_settings target libs)
  target_link_libraries(${target} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # Test code is mostly assertions and set-up: -O2 more than doubles its
  # compile time and gains nothing the code under test (built at the build
  # type's level) needs; -Og also keeps its variables visible to a debugger.
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endfunction()

# vxm_bench_programs(LAYER DIR dir LIBS targets...)
# One Google Benchmark program per .cpp in DIR: bench/LAYER/foo.cpp becomes
# LAYER_foo_bench in the build's bench/ folder. A build whose benchmarks only
# have to compile (VXM_BENCH_OPTIMIZE=OFF, the default) makes one program per
# batch of the folder's files instead (VXM_UNITY_BATCH, formed as the test
# programs' are): LAYER_batchN_bench, or LAYER_foo_bench for a batch of one
# file; vxm_bench_program() names the programs that hold benchmark files.
# The programs of a folder with VXM_BENCH_PCH_MIN_PROGRAMS or more share a
# precompiled header (the holder compiles as they do); fewer pay more for the
# header than it saves.
function(vxm_bench_programs layer)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp)
  list(SORT srcs)
  set(batches "")
  list(LENGTH srcs n)
  if(NOT VXM_BENCH_OPTIMIZE AND VXM_UNITY_BATCH GREATER 1 AND n GREATER 1)
    _vxm_unity_batches(batches ${layer}_benches VXM_UNITY_BATCH PRELUDE ${srcs})
    set(groups ${batches_GROUPS})
  else()
    set(groups ${srcs})
  endif()
  list(LENGTH groups programs)
  set(batch 0)
  foreach(group IN LISTS groups)
    string(REPLACE "|" ";" files "${group}")
    set(stems "")
    foreach(src IN LISTS files)
      get_filename_component(stem ${src} NAME_WE)
      string(REGEX REPLACE "_bench$" "" stem ${stem})
      list(APPEND stems ${stem})
    endforeach()
    list(LENGTH files count)
    if(count EQUAL 1)
      set(name ${layer}_${stems}_bench)
    else()
      set(name ${layer}_batch${batch}_bench)
    endif()
    set(sources ${files})
    if(batches)
      set(sources ${CMAKE_BINARY_DIR}/vxm_unity/${layer}_benches_${batch}.cpp ${files})
    endif()
    foreach(stem IN LISTS stems)
      set_property(GLOBAL PROPERTY VXM_BENCH_PROGRAM_${layer}_${stem}_bench ${name})
    endforeach()
    add_executable(${name} ${sources})
    if(batches)
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
      _vxm_batch_preludes(${name} ${CMAKE_BINARY_DIR}/vxm_unity/${layer}_benches_${batch}.cpp)
    endif()
    _vxm_bench_settings(${name} "${A_LIBS}")
    _vxm_include_paths_header(${name})
    if(batches AND programs GREATER_EQUAL VXM_BENCH_PCH_MIN_PROGRAMS)
      _vxm_shared_pch(${name} bench <benchmark/benchmark.h> ${A_LIBS})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    math(EXPR batch "${batch} + 1")
  endforeach()
endfunction()

# vxm_bench_program(OUT NAME...): the programs that hold benchmarks NAME
# (LAYER_foo_bench, of bench/LAYER/foo.cpp), each once: NAME itself, or the
# batch that took it in (see vxm_bench_programs); none for a benchmark that
# is not built.
function(vxm_bench_program out)
  set(programs "")
  foreach(name IN LISTS ARGN)
    get_property(program GLOBAL PROPERTY VXM_BENCH_PROGRAM_${name})
    if(program)
      if(TARGET ${program} AND NOT program IN_LIST programs)
        list(APPEND programs ${program})
      endif()
    endif()
  endforeach()
  set(${out} "${programs}" PARENT_SCOPE)
endfunction()

# What every benchmark program (and the holder of its precompiled header) gets.
# CI only checks that the benchmarks build (it runs none of them): there
# their own sources compile at -Og, which takes about a third less time than
# -O2; the libraries they measure keep the build type's optimisation, and
# ./dev bench warns when a build's benchmarks were compiled so.
function(_vxm_bench_settings target libs)
  target_link_libraries(${target} PRIVATE ${libs} benchmark::benchmark benchmark::benchmark_main)
  if(TARGET vxm_modules)
    add_dependencies(${target} vxm_modules)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/bench)
  if(NOT VXM_BENCH_OPTIMIZE)
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
  endif()
endfunction()

# vxm_corpus_fontconfig(TARGET...)
# A fontconfig file (written at configure time) that holds only the fonts of
# the shared SVG test corpus, with the generic families mapped as the scoring
# tool (../shared/tools/svgscore.py) maps them; each target gets its path as
# VXM_CORPUS_FONTCONFIG (vxm_path_header), to set FONTCONFIG_FILE from when it
# is unset.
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
  vxm_path_header(corpus_fonts TARGETS ${ARGN} DEFINITIONS "VXM_CORPUS_FONTCONFIG=${conf}")
endfunction()

# vxm_path_header(NAME TARGETS target... DEFINITIONS MACRO=VALUE...)
# Absolute paths of this clone that a few programs need (the corpus font
# configuration, a built program, the source folder) reach them as string
# macros of a header generated in the build folder (vxm_paths_NAME.h) and
# included ahead of their sources, never as -D options: the compiler cache
# hashes every -D, so a path there made every compile of those programs miss
# in a clone in another folder; now only a file that uses a macro differs.
# VALUE may hold generator expressions ($<TARGET_FILE:vxm>). Every call with
# one NAME must give the same DEFINITIONS.
function(vxm_path_header name)
  cmake_parse_arguments(A "" "" "TARGETS;DEFINITIONS" ${ARGN})
  set(targets "")
  foreach(t IN LISTS A_TARGETS)
    if(TARGET ${t})
      list(APPEND targets ${t})
    endif()
  endforeach()
  if(NOT targets)
    return()
  endif()
  set(header ${CMAKE_BINARY_DIR}/vxm_paths_${name}.h)
  get_property(written GLOBAL PROPERTY VXM_PATH_HEADERS)
  if(NOT name IN_LIST written)
    set_property(GLOBAL APPEND PROPERTY VXM_PATH_HEADERS ${name})
    set(text "")
    foreach(d IN LISTS A_DEFINITIONS)
      string(FIND "${d}" "=" eq)
      string(SUBSTRING "${d}" 0 ${eq} macro)
      math(EXPR from "${eq} + 1")
      string(SUBSTRING "${d}" ${from} -1 value)
      string(APPEND text "#define ${macro} \"${value}\"\n")
    endforeach()
    file(GENERATE OUTPUT ${header} CONTENT "${text}")
  endif()
  foreach(t IN LISTS targets)
    _vxm_prelude_add(${t} vxm_paths_${name}.h)
  endforeach()
endfunction()

# vxm_install_libraries(PROGRAM): with VXM_SHARED_LIBS, the project's own
# libraries PROGRAM links (directly or through others) install in lib/vxm,
# where its run path ($ORIGIN/../lib/vxm) and theirs ($ORIGIN) find them.
# Called at the end of the top folder, when every library is declared.
function(vxm_install_libraries program)
  if(NOT VXM_SHARED_LIBS)
    return()
  endif()
  get_property(ours GLOBAL PROPERTY VXM_LIBRARIES)
  set(todo ${program})
  set(seen "")
  set(found "")
  while(todo)
    list(POP_FRONT todo t)
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(deps ${t} ${prop})
      foreach(d IN LISTS deps)
        if(TARGET ${d} AND NOT d IN_LIST seen)
          list(APPEND seen ${d})
          list(APPEND todo ${d})
          if(d IN_LIST ours)
            list(APPEND found ${d})
          endif()
        endif()
      endforeach()
    endforeach()
  endwhile()
  if(found)
    install(TARGETS ${found} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/vxm)
  endif()
endfunction()
