# Runs one benchmark program briefly with JSON output: it must exit 0 and its
# standard output must be nothing but the JSON report.
#   cmake -DPROGRAM=<path> -DFILTER=<regex> -P check_run.cmake
execute_process(
  COMMAND ${PROGRAM} --benchmark_format=json --benchmark_min_time=0.001 --benchmark_filter=${FILTER}
  OUTPUT_VARIABLE report
  ERROR_VARIABLE log
  RESULT_VARIABLE code)
if(NOT code STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ended with ${code}\n${log}")
endif()
string(JSON count ERROR_VARIABLE error LENGTH "${report}" benchmarks)
if(error)
  message(FATAL_ERROR "the report is not JSON: ${error}\n${report}")
endif()
if(count EQUAL 0)
  message(FATAL_ERROR "no benchmark ran\n${report}")
endif()
