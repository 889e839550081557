# Helpers shared by every folder's CMakeLists.

# A library target for a folder: a static library once the folder has sources,
# an INTERFACE target until then, so later work only adds files.
function(quill_library target)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC ${Q_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${Q_DEPS})
  endif()
endfunction()

# The GoogleTest executable of one folder: every .cpp in the calling folder,
# with tests/testMain.cpp as its entry (it sets the test environment). Tests
# run from the program folder. VIDEO marks programs that open SDL video or
# OpenGL, which go without the leak check in the sanitizer build.
function(quill_test target)
  cmake_parse_arguments(Q "VIDEO" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs} ${PROJECT_SOURCE_DIR}/tests/testMain.cpp)
  target_link_libraries(${target} PRIVATE ${Q_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  target_compile_definitions(${target} PRIVATE
      QUILL_TEST_SETTINGS="${CMAKE_BINARY_DIR}/test-settings/${target}")
  if(Q_VIDEO)
    target_compile_definitions(${target} PRIVATE QUILL_TEST_NO_LEAK_CHECK)
  endif()
  set(props "")
  if(Q_LABELS)
    list(APPEND props LABELS "${Q_LABELS}")
  endif()
  if(QUILLMERE_SANITIZE)
    list(APPEND props ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  if(props)
    set(props PROPERTIES ${props})
  endif()
  gtest_discover_tests(${target}
      WORKING_DIRECTORY ${QUILL_PROGRAM_DIR}
      DISCOVERY_MODE PRE_TEST
      NO_PRETTY_VALUES  # parameter values print as raw bytes that change every run
      ${props})
endfunction()

# A Google Benchmark program in bench/: <name>.cpp and any <name>_*.cpp beside
# it (so two areas can add to one program), built only when a source exists.
function(quill_bench name)
  cmake_parse_arguments(Q "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${name}_*.cpp)
  if(srcs)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${Q_DEPS} benchmark::benchmark benchmark::benchmark_main Threads::Threads)
  endif()
endfunction()
