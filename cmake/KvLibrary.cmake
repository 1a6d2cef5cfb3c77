# One static library per subsystem, built from every source below its folder. The include
# root is the folder above the library's own, so headers are named "gp/src/...": every
# library has a Lib class and an Init header, and the prefix keeps them apart.
# Usage: kv_add_library(name dir [dependency...])
function(kv_add_library name dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    set(_scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(_scope INTERFACE)
  endif()
  target_include_directories(${name} ${_scope} ${PROJECT_SOURCE_DIR}/kvlibs ${PROJECT_SOURCE_DIR})
  if(ARGN)
    target_link_libraries(${name} ${_scope} ${ARGN})
  endif()
endfunction()

# One test binary per library keeps links few on a two-core machine.
function(kv_add_test_binary name dir)
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
