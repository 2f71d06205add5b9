# One short fuzzing run from the committed seeds: PROGRAM, SCRATCH (emptied first), CORPUS,
# SECONDS. Fails on any crash, sanitizer report, leak or hang the fuzzer finds.
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
execute_process(
  COMMAND ${PROGRAM} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=2048
          -artifact_prefix=${SCRATCH}/ ${SCRATCH} ${CORPUS}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} found a fault (exit ${rc}); the input is in ${SCRATCH}")
endif()
