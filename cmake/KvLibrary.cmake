# Every library sees its own headers and those of the libraries it links, nothing else: its
# include root is a folder of its own in the build tree holding one link, named as the headers
# are named ("gp" for "gp/src/...", "drv/audioclient" for "drv/audioclient/..."), to its
# sources. The roots of the libraries below arrive through linking, so an include of a layer
# above, or of one beside that the library does not link, fails to compile.
# Usage: kv_include_root(target scope name source_dir)
function(kv_include_root target scope name source_dir)
  set(_root ${CMAKE_BINARY_DIR}/include-roots/${target})
  get_filename_component(_parent ${_root}/${name} DIRECTORY)
  file(MAKE_DIRECTORY ${_parent})
  if(NOT IS_SYMLINK ${_root}/${name})
    file(CREATE_LINK ${source_dir} ${_root}/${name} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${_root})
endfunction()

# One static library per subsystem, built from every source below its folder; platform code
# (any linux/ folder) only where it is the platform. Headers are named from the folder above
# the library's ("gp/src/..."): every library has a Lib class and an Init header, and the
# prefix keeps them apart.
# Usage: kv_add_library(name dir [dependency...])
function(kv_add_library name dir)
  file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(FILTER _sources EXCLUDE REGEX "/linux/")
  endif()
  if(_sources)
    add_library(${name} STATIC ${_sources})
    set(_scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(_scope INTERFACE)
  endif()
  file(RELATIVE_PATH _relative ${PROJECT_SOURCE_DIR} ${dir})
  if(_relative MATCHES "^kvlibs/([^/]+)")
    kv_include_root(${name} ${_scope} ${CMAKE_MATCH_1} ${PROJECT_SOURCE_DIR}/kvlibs/${CMAKE_MATCH_1})
  else()
    kv_include_root(${name} ${_scope} ${_relative} ${dir})
  endif()
  if(ARGN)
    target_link_libraries(${name} ${_scope} ${ARGN})
  endif()
endfunction()

# One test binary per library keeps links few on a two-core machine. The tests are every .cpp
# directly in `dir`, found by GoogleTest's discovery; each gets a 120 s timeout.
# Usage: kv_add_test_binary(name dir [library...]
#          [EMULATOR program]          CTest and test discovery start the binary through it
#          [PROPERTIES name value...]  further properties of every test
#          [DEPENDS target...]         targets the tests need built
#          [DEFINITIONS definition...])
function(kv_add_test_binary name dir)
  cmake_parse_arguments(PARSE_ARGV 2 _kv "" "EMULATOR" "PROPERTIES;DEPENDS;DEFINITIONS")
  file(GLOB _tests CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _tests)
    return()
  endif()
  add_executable(${name} ${_tests})
  # Tests reach into any layer (and the shared test support), so they see the whole tree.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/kvlibs ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${_kv_UNPARSED_ARGUMENTS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(_kv_DEPENDS)
    add_dependencies(${name} ${_kv_DEPENDS})
  endif()
  if(_kv_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${_kv_DEFINITIONS})
  endif()
  # Discovery runs the binary too, so the emulator has to be in place before it.
  if(_kv_EMULATOR)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${_kv_EMULATOR})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 ${_kv_PROPERTIES})
endfunction()

# One Google Benchmark binary from every .cpp directly in `dir`, with benchmark_main.
# Usage: kv_add_bench_binary(name dir [library...] [DEPENDS target...] [DEFINITIONS definition...])
function(kv_add_bench_binary name dir)
  cmake_parse_arguments(PARSE_ARGV 2 _kv "" "" "DEPENDS;DEFINITIONS")
  file(GLOB _benches CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT _benches)
    return()
  endif()
  add_executable(${name} ${_benches})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/kvlibs ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${_kv_UNPARSED_ARGUMENTS} benchmark::benchmark benchmark::benchmark_main)
  if(_kv_DEPENDS)
    add_dependencies(${name} ${_kv_DEPENDS})
  endif()
  if(_kv_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${_kv_DEFINITIONS})
  endif()
endfunction()
