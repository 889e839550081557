# cmake -DPROGRAM=<worldview> -DOUT=<scratch folder> -P check_worldview.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})

function(expect_run code)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT result STREQUAL "${code}")
    message(FATAL_ERROR "${ARGN}: ended with ${result}, not ${code}\n${err}")
  endif()
endfunction()

# Empty arguments are usage errors (written out here: a function's argument
# list would drop them).
execute_process(COMMAND ${PROGRAM} 1 main_menu ${OUT}/a "" RESULT_VARIABLE empty_folder OUTPUT_QUIET ERROR_QUIET)
execute_process(COMMAND ${PROGRAM} 1 main_menu "" RESULT_VARIABLE empty_prefix OUTPUT_QUIET ERROR_QUIET)
if(NOT empty_folder STREQUAL "2" OR NOT empty_prefix STREQUAL "2")
  message(FATAL_ERROR "empty arguments ended with ${empty_folder} and ${empty_prefix}, not 2")
endif()

expect_run(0 ${PROGRAM} 1 main_menu ${OUT}/ok)
foreach(image ok_surface.png ok_height.png)
  if(NOT EXISTS ${OUT}/${image})
    message(FATAL_ERROR "${image} was not written")
  endif()
endforeach()

# A file size limit of 512 bytes stands for a disk that fills up: the writes
# fail and nothing part-written stays.
expect_run(1 sh -c "trap '' XFSZ && ulimit -f 1 && exec '${PROGRAM}' 1 main_menu '${OUT}/full'")
file(GLOB left ${OUT}/full*)
if(left)
  message(FATAL_ERROR "part-written images left: ${left}")
endif()
