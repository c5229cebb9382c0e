# Runs two service benchmarks with --benchmark_format=csv: BareTransfer reports no counter, Transfer
# then its ratio to it. Both rows come out, under one header that names the counter.
execute_process(
  COMMAND ${BENCH} --benchmark_format=csv --benchmark_filter=Transfer/1000/
  RESULT_VARIABLE exit_code
  OUTPUT_VARIABLE report
  ERROR_VARIABLE errors)
if(NOT exit_code EQUAL 0)
  message(FATAL_ERROR "the benchmark ended with ${exit_code}:\n${report}\n${errors}")
endif()
string(REGEX MATCH "^[^\n]*" header "${report}")
if(NOT header MATCHES ",\"x_bare\"$")
  message(FATAL_ERROR "no column x_bare in the header: ${header}")
endif()
if(NOT report MATCHES "\n\"BareTransfer/1000/[^\n]*,\n\"Transfer/1000/[^\n]*,[0-9.]+\n")
  message(FATAL_ERROR "not a row for each, with Transfer's ratio:\n${report}")
endif()
