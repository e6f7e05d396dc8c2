# Fails unless the compiler refuses every write to a run's set-up through
# what the physics receives (setup_write_probe.cpp, cases 1 to CASES) for
# want of constness, and accepts the probe without such a write (case 0).
#
# Usage: cmake -DCXX=<compiler> -DSOURCE_DIR=<repository root> -DCASES=<n>
#              -P check_setup_read_only.cmake
foreach(variable CXX SOURCE_DIR CASES)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

set(probe ${SOURCE_DIR}/tests/layout/setup_write_probe.cpp)
set(failures "")
foreach(case RANGE 0 ${CASES})
  execute_process(
    COMMAND ${CXX} -std=c++17 -fsyntax-only -I${SOURCE_DIR} -I${SOURCE_DIR}/include
            -DPROBE=${case} ${probe}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(case EQUAL 0)
    if(NOT status EQUAL 0)
      string(APPEND failures "the probe without a write does not compile:\n${output}\n")
    endif()
  elseif(status EQUAL 0)
    string(APPEND failures "case ${case}: a write to the set-up compiled\n")
  elseif(NOT output MATCHES "read-only|discards qualifiers|binds? .*const")
    string(APPEND failures "case ${case}: refused for another reason than constness:\n${output}\n")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
math(EXPR refused "${CASES}")
message(STATUS "${refused} writes to the set-up refused by the compiler")
