# The plain seed-set programs of the fuzz targets (a build without VXM_FUZZ):
# each target's file defines LLVMFuzzerTestOneInput, and CTest runs the
# target once over its seed set as fuzz_seeds.<name>.
#
# Targets that link the same libraries compile together, in batches of
# VXM_UNITY_BATCH formed as the test programs' are (cmake/unity_batches.py:
# two files that define one name at namespace scope never share a batch), so
# their headers are compiled once per batch and a batch links once. A batch
# of several files becomes one program, fuzz_<libs>_batchN_seeds: its
# generated source includes each file with LLVMFuzzerTestOneInput renamed
# after the target, and its main() runs the target its first argument names
# (fuzz/seed_runner.h). A file alone in its batch (or every file, with
# VXM_UNITY_BATCH=1) becomes fuzz_<name>_seeds as before, with
# fuzz/seed_main.cpp's main(). A fuzz file in a batch follows the rules of a
# test file in one: #undef what it #defines, no file-scope using-directive
# for a namespace other than its libraries'.

# vxm_fuzz_seed_target(NAME SOURCE file SEEDS dir LIBS targets... [INCLUDES dirs...] [PATHS])
# PATHS: the program gets the build's vxm_test_paths.h (VXM_FIXTURES_DIR);
# such targets batch apart from the others of their libraries.
function(vxm_fuzz_seed_target name)
  cmake_parse_arguments(A "PATHS" "SOURCE;SEEDS" "LIBS;INCLUDES" ${ARGN})
  string(MAKE_C_IDENTIFIER "${A_LIBS}" key)
  if(A_PATHS)
    set(key ${key}_paths)
  endif()
  get_property(keys DIRECTORY PROPERTY VXM_FUZZ_SEED_KEYS)
  if(NOT key IN_LIST keys)
    set_property(DIRECTORY APPEND PROPERTY VXM_FUZZ_SEED_KEYS ${key})
    set_property(DIRECTORY PROPERTY VXM_FUZZ_SEED_LIBS_${key} "${A_LIBS}")
    set_property(DIRECTORY PROPERTY VXM_FUZZ_SEED_PATHS_${key} ${A_PATHS})
  endif()
  set_property(DIRECTORY APPEND PROPERTY VXM_FUZZ_SEED_FILES_${key} ${A_SOURCE})
  set_property(DIRECTORY APPEND PROPERTY VXM_FUZZ_SEED_INCLUDES_${key} ${A_INCLUDES})
  set_property(DIRECTORY PROPERTY VXM_FUZZ_SEED_DIR_${name} ${A_SEEDS})
endfunction()

# vxm_fuzz_seed_programs(RUNNER target MAIN target): the programs and ctest
# entries of every target recorded in this folder. RUNNER supplies
# vxmfuzz::run_seeds and run_seed_program, MAIN the main() of a program of
# one target.
function(vxm_fuzz_seed_programs)
  cmake_parse_arguments(A "" "RUNNER;MAIN" "" ${ARGN})
  get_property(keys DIRECTORY PROPERTY VXM_FUZZ_SEED_KEYS)
  set(dir ${CMAKE_BINARY_DIR}/vxm_unity)
  foreach(key IN LISTS keys)
    get_property(libs DIRECTORY PROPERTY VXM_FUZZ_SEED_LIBS_${key})
    get_property(srcs DIRECTORY PROPERTY VXM_FUZZ_SEED_FILES_${key})
    get_property(includes DIRECTORY PROPERTY VXM_FUZZ_SEED_INCLUDES_${key})
    list(SORT srcs)
    list(LENGTH srcs n)
    if(VXM_UNITY_BATCH GREATER 1 AND n GREATER 1)
      _vxm_batch_groups(groups fuzz_${key} ${VXM_UNITY_BATCH} ${srcs})
    else()
      set(groups ${srcs})
    endif()
    set(batch 0)
    foreach(group IN LISTS groups)
      string(REPLACE "|" ";" files "${group}")
      list(LENGTH files count)
      set(names "")
      foreach(src IN LISTS files)
        get_filename_component(stem ${src} NAME_WE)
        list(APPEND names ${stem})
      endforeach()
      if(count EQUAL 1)
        set(exe fuzz_${names}_seeds)
        add_executable(${exe} ${files})
        target_link_libraries(${exe} PRIVATE ${A_MAIN})
        get_property(seeds DIRECTORY PROPERTY VXM_FUZZ_SEED_DIR_${names})
        add_test(NAME fuzz_seeds.${names} COMMAND ${exe} ${seeds})
      else()
        set(exe fuzz_${key}_batch${batch}_seeds)
        set(content "// The fuzz targets of ${exe}, each under a name of its own.\n")
        set(table "")
        foreach(src IN LISTS files)
          get_filename_component(stem ${src} NAME_WE)
          file(RELATIVE_PATH rel ${dir} ${src})
          string(APPEND content "#define LLVMFuzzerTestOneInput vxm_fuzz_target_${stem}\n"
                                "#include \"${rel}\"\n#undef LLVMFuzzerTestOneInput\n")
          string(APPEND table "      {\"${stem}\", vxm_fuzz_target_${stem}},\n")
        endforeach()
        string(APPEND content "\n#include \"fuzz/seed_runner.h\"\n\n"
                              "int main(int argc, char** argv) {\n"
                              "  static const vxmfuzz::SeedTarget targets[] = {\n${table}  };\n"
                              "  return vxmfuzz::run_seed_program(targets, sizeof targets / sizeof targets[0], argc, argv);\n"
                              "}\n")
        file(CONFIGURE OUTPUT ${dir}/${exe}.cpp CONTENT "${content}" @ONLY)
        set_source_files_properties(${files} PROPERTIES HEADER_FILE_ONLY ON)
        add_executable(${exe} ${dir}/${exe}.cpp ${files})
        target_link_libraries(${exe} PRIVATE ${A_RUNNER})
        target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
        foreach(stem IN LISTS names)
          get_property(seeds DIRECTORY PROPERTY VXM_FUZZ_SEED_DIR_${stem})
          add_test(NAME fuzz_seeds.${stem} COMMAND ${exe} ${stem} ${seeds})
        endforeach()
        math(EXPR batch "${batch} + 1")
      endif()
      target_link_libraries(${exe} PRIVATE ${libs})
      target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR} ${includes})
      get_property(paths DIRECTORY PROPERTY VXM_FUZZ_SEED_PATHS_${key})
      if(paths)
        _vxm_include_paths_header(${exe})
      endif()
      if(TARGET vxm_modules)
        add_dependencies(${exe} vxm_modules)
      endif()
    endforeach()
    # Batch sources an earlier configure wrote beyond these.
    file(GLOB written ${dir}/fuzz_${key}_batch*_seeds.cpp)
    foreach(old IN LISTS written)
      get_filename_component(stem ${old} NAME_WE)
      if(NOT TARGET ${stem})
        file(REMOVE ${old})
      endif()
    endforeach()
  endforeach()
endfunction()
