# kx_add_library(<target> [STATIC|SHARED] [DIR <subfolder>] [EXCLUDE <regex>...] [ONLY <regex>...]
#                [DEPS <libs>...])
# Compiles every .cpp below the calling folder (or below its DIR subfolder) except tests/, so adding
# a file never means editing a CMake list. ONLY keeps the files that match one of its expressions.
function(kx_add_library target)
  cmake_parse_arguments(ARG "SHARED;STATIC" "DIR" "DEPS;EXCLUDE;ONLY" ${ARGN})
  set(_dir ${CMAKE_CURRENT_SOURCE_DIR})
  if(ARG_DIR)
    set(_dir ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_DIR})
  endif()
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${_dir}/*.cpp ${_dir}/*.h ${_dir}/*.qrc)
  list(FILTER _sources EXCLUDE REGEX "/tests/")
  foreach(_ex ${ARG_EXCLUDE})
    list(FILTER _sources EXCLUDE REGEX "${_ex}")
  endforeach()
  if(ARG_ONLY)
    string(JOIN "|" _only ${ARG_ONLY})
    list(FILTER _sources INCLUDE REGEX "${_only}")
  endif()
  list(FILTER _sources INCLUDE REGEX "\\.(cpp|h|qrc)$")
  set(_cpp ${_sources})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    # A subsystem whose folder holds no code yet still links, so its dependants build.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    if(ARG_DEPS)
      target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${_sources})
  else()
    add_library(${target} STATIC ${_sources})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  if(ARG_DEPS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# kx_add_tests(<folder-label> DEPS <libs>... [PLAIN_MAIN] [SHARDS <n>])
# One GoogleTest executable per subsystem from <folder>/tests/*.cpp, labelled with the folder name.
# Its main (test_support/) makes the one application object and a private file folder; PLAIN_MAIN
# keeps GoogleTest's own main, for the subsystems that use nothing of ours.
# The plain build registers each test on its own, so ctest picks one by name. Under the sanitizers
# a process costs more to start than most tests take (four times the suite's processor time run
# one test a process), so there the program runs whole, split into SHARDS (1) parts that run side
# by side; a program whose tests wait on timers takes more.
function(kx_add_tests label)
  if(NOT KX_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "PLAIN_MAIN" "SHARDS" "DEPS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
  if(NOT _tests)
    return()
  endif()
  set(target ${label}_tests)
  add_executable(${target} ${_tests})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock Qt6::Test)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp)
  elseif(ARG_PLAIN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gtest_main)
  else()
    target_link_libraries(${target} PRIVATE kx_test_main)
  endif()
  target_compile_definitions(${target} PRIVATE KX_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
  if(KX_SANITIZE)
    # The code under test is built optimised; the tests' own code, about half of the build, is glue
    # that compiles in less than half the time unoptimised.
    target_compile_options(${target} PRIVATE -O0)
    if(NOT ARG_SHARDS)
      set(ARG_SHARDS 1)
    endif()
    math(EXPR _last "${ARG_SHARDS} - 1")
    foreach(_shard RANGE ${_last})
      add_test(NAME ${target}_${_shard} COMMAND ${target})
      # The long programs start first, so none is left running alone at the end.
      set_tests_properties(${target}_${_shard} PROPERTIES LABELS ${label} COST ${ARG_SHARDS} ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${_shard}")
    endforeach()
  else()
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS ${label} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
endfunction()
