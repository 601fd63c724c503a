# The process allocator: mimalloc serves malloc and operator new in every
# program the build makes (the application, tests, benchmarks, tools and the
# fuzz seed programs). Commands over thousands of elements make and free
# hundreds of thousands of small blocks, and glibc's malloc spent about a
# third of such a command sorting freed blocks into its bins (many of them
# freed on another thread) and on address-translation misses over a heap in
# 4 KiB pages; mimalloc, with its memory in 2 MiB pages
# (platform/allocator/start.cpp), took Image Effects over 10,000 elements
# from about 190 to about 115 ms (bench/README.md, "The process allocator",
# says how to compare). jemalloc was as fast on most commands but several
# times slower on some (z-order, Make Compound Path), so it was not taken.
#
# VXM_MIMALLOC (on by default) is off, with a configure message, where it
# cannot serve: in a fuzzing build (VXM_FUZZ) and under sanitizers
# (-fsanitize in the build's flags), which keep their own allocator, and
# where the library (Debian's libmimalloc-dev) is missing. A program whose
# own options name a sanitizer (the MCP ThreadSanitizer tests) never gets it.
# Code that releases or measures the heap goes through platform/core/heap.h.
# The ctest entry cmake_allocator_linked checks every program's link.
option(VXM_MIMALLOC "Link mimalloc into every program as the process allocator" ON)

set(VXM_ALLOCATOR glibc)
if(VXM_MIMALLOC)
  set(_vxm_allocator_flags "${CMAKE_C_FLAGS} ${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}")
  if(VXM_FUZZ)
    message(STATUS "Allocator: glibc's malloc (a fuzzing build keeps the sanitizers' allocator)")
  elseif(_vxm_allocator_flags MATCHES "-fsanitize=")
    message(STATUS "Allocator: glibc's malloc (a sanitizer build keeps the sanitizers' allocator)")
  else()
    find_library(VXM_MIMALLOC_LIBRARY NAMES mimalloc)
    find_path(VXM_MIMALLOC_INCLUDE_DIR mimalloc.h)
    if(VXM_MIMALLOC_LIBRARY AND VXM_MIMALLOC_INCLUDE_DIR)
      file(STRINGS ${VXM_MIMALLOC_INCLUDE_DIR}/mimalloc.h _vxm_mi_version REGEX "^#define MI_MALLOC_VERSION ")
      string(REGEX MATCH "[0-9]+" _vxm_mi_version "${_vxm_mi_version}")
      set(VXM_ALLOCATOR mimalloc)
      message(STATUS "Allocator: mimalloc ${_vxm_mi_version} (${VXM_MIMALLOC_LIBRARY})")
    else()
      message(WARNING "Allocator: mimalloc not found (install libmimalloc-dev: ./dev setup); "
                      "the programs keep glibc's malloc, and the commands over thousands of elements are slower. "
                      "-DVXM_MIMALLOC=OFF says so on purpose.")
    endif()
  endif()
else()
  message(STATUS "Allocator: glibc's malloc (VXM_MIMALLOC=OFF)")
endif()

if(VXM_ALLOCATOR STREQUAL "mimalloc")
  # The allocator's settings, made at start (one object, linked into each program).
  add_library(vxm_allocator_start OBJECT ${CMAKE_SOURCE_DIR}/platform/allocator/start.cpp)
  target_include_directories(vxm_allocator_start PRIVATE ${VXM_MIMALLOC_INCLUDE_DIR})
  # At the end of the top folder, when every program is declared.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vxm_link_allocator)
endif()

# vxm_leading_libraries(TARGET LIBRARIES...): shared libraries that program
# TARGET already needs, listed first among its needed libraries (after the
# allocator's), in that order. The dynamic loader looks every symbol of every
# library up along that list, from the program on: the libraries most symbols
# bind to, named early, end most lookups early. Only libraries the program
# links anyway belong here (they are kept even where it names none of their
# symbols).
function(vxm_leading_libraries target)
  if(VXM_ALLOCATOR STREQUAL "mimalloc")
    set_property(TARGET ${target} PROPERTY VXM_LEADING_LIBRARIES ${ARGN})
  else()
    target_link_libraries(${target} PRIVATE "-Wl,--push-state,--no-as-needed" ${ARGN} "-Wl,--pop-state")
  endif()
endfunction()

# _vxm_programs_under(OUT DIR): the executables declared in DIR and below.
function(_vxm_programs_under out dir)
  set(found "")
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    _vxm_programs_under(more ${sub})
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# _vxm_link_allocator(): every program but those built with a sanitizer
# links mimalloc (ahead of glibc, so that its malloc serves the whole
# process, the shared libraries included) and its settings; the lists of
# both kinds go to the ctest entry that checks their links.
function(_vxm_link_allocator)
  _vxm_programs_under(programs ${CMAKE_SOURCE_DIR})
  set(served "")
  set(kept "")
  foreach(t IN LISTS programs)
    get_target_property(copts ${t} COMPILE_OPTIONS)
    get_target_property(lopts ${t} LINK_OPTIONS)
    if("${copts};${lopts}" MATCHES "-fsanitize=")
      list(APPEND kept "$<TARGET_FILE:${t}>")
      continue()
    endif()
    # --no-as-needed: nothing names mimalloc's own functions, yet it must stay.
    # A program's leading libraries (vxm_leading_libraries) come right after it.
    get_target_property(leading ${t} VXM_LEADING_LIBRARIES)
    if(NOT leading)
      set(leading "")
    endif()
    if(VXM_SHARED_LIBS)
      # The project's own shared libraries come first among the program's
      # libraries: named among its link options, before its objects, the
      # allocator and the leading libraries stay ahead of them.
      target_link_libraries(${t} PRIVATE vxm_allocator_start)
      target_link_options(${t} BEFORE PRIVATE "LINKER:--push-state,--no-as-needed" ${VXM_MIMALLOC_LIBRARY} ${leading}
                          "LINKER:--pop-state")
    else()
      target_link_libraries(${t} PRIVATE vxm_allocator_start
                            "-Wl,--push-state,--no-as-needed" ${VXM_MIMALLOC_LIBRARY} ${leading} "-Wl,--pop-state")
    endif()
    list(APPEND served "$<TARGET_FILE:${t}>")
  endforeach()
  list(JOIN served "\n" served)
  list(JOIN kept "\n" kept)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/allocator_programs.txt
       CONTENT "[mimalloc]\n${served}\n[glibc]\n${kept}\n")
  if(VXM_PYTHON3)
    add_test(NAME cmake_allocator_linked
             COMMAND ${VXM_PYTHON3} ${CMAKE_SOURCE_DIR}/tests/cmake/allocator_linked_test.py
                     ${CMAKE_BINARY_DIR}/allocator_programs.txt)
  endif()
endfunction()
