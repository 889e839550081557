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

# The GoogleTest executable of one folder: every .cpp in the calling folder.
# Tests run from the program folder with message boxes off and a private
# settings file, so they never block and never touch the user's settings.
# VIDEO marks executables that open SDL video or OpenGL: the drivers are
# unloaded before the leak check runs, so it cannot name (or suppress) what
# they keep, and it stays off for them in the sanitizer build.
function(quill_test target)
  cmake_parse_arguments(Q "VIDEO" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${Q_DEPS} GTest::gtest GTest::gtest_main Threads::Threads)
  set(env
      "QUILLMERE_NO_MESSAGE_BOX=1"
      "QUILLMERE_SETTINGS=${CMAKE_BINARY_DIR}/test-settings/${target}"
      "SDL_VIDEODRIVER=offscreen")
  if(QUILLMERE_SANITIZE AND Q_VIDEO)
    list(APPEND env "LSAN_OPTIONS=detect_leaks=0")
  elseif(QUILLMERE_SANITIZE)
    # The system's bus and font libraries keep small allocations until exit.
    list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  endif()
  gtest_discover_tests(${target}
      WORKING_DIRECTORY ${QUILL_PROGRAM_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "${env}" LABELS "${Q_LABELS}")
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
