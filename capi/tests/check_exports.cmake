# Fails unless the dynamic symbols LIBRARY defines are exactly the functions
# of the C interface (kelvarn.h) and of the C++ one (kelvarn.hpp).
# Usage: cmake -DLIBRARY=<libkelvarn.so> -P check_exports.cmake
set(expected
  "kelvarn::check(kelvarn::Parameters const&)"
  "kelvarn::planck2018()"
  "kelvarn::planck2018_standard()"
  "kelvarn::run(kelvarn::Parameters const&, kelvarn::Callbacks const&)"
  "kelvarn::version()"
  "kelvarn::History::value_at(std::vector<double, std::allocator<double> > const&, double) const"
  kelvarn_check_checked
  kelvarn_parameters_planck2018_checked
  kelvarn_run_checked
  kelvarn_run_with_expansion_checked
  kelvarn_history_column
  kelvarn_history_free
  kelvarn_history_length
  kelvarn_history_message
  kelvarn_history_message_count
  kelvarn_history_value_at
  kelvarn_parameters_planck2018
  kelvarn_parameters_planck2018_standard_checked
  kelvarn_run
  kelvarn_version)
execute_process(COMMAND nm -D --defined-only --demangle --format=posix "${LIBRARY}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(exported "")
foreach(line IN LISTS lines)
  # "name type value size": the name is what comes before the last three fields
  if(line MATCHES "^(.*) [A-Za-z] [0-9a-f]+( [0-9a-f]+)?$")
    list(APPEND exported "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(SORT exported)
list(SORT expected)
if(NOT exported STREQUAL expected)
  string(REPLACE ";" "\n  " exported_text "${exported}")
  string(REPLACE ";" "\n  " expected_text "${expected}")
  message(FATAL_ERROR "libkelvarn.so exports\n  ${exported_text}\nand should export\n  ${expected_text}")
endif()
message(STATUS "libkelvarn.so exports the interface only")
