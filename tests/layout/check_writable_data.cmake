# Fails when the library holds writable global or static data: every run's
# state must live in its own context, so that runs on several threads share
# nothing that changes. Constant tables (.rodata) are fine, and so are the
# tables that only the loader writes before the program starts: virtual
# tables and type information in .data.rel.ro (read-only once relocated),
# and the compiler's references to the exception-handling routines
# (DW.ref.*) of position-independent code; and the sanitizers' own
# bookkeeping in their builds (__odr_asan.*, __asan_*, __tsan_*, __sancov_*).
#
# The symbols are those nm lists with the letters B, D, b, d, G, S, V, v
# (and u, unique globals): objects in writable sections, .data*, .bss*,
# their thread-local and small-data forms, and common symbols. They are
# listed here with objdump, which names each symbol's section from the
# object code itself; nm, for objects that also carry link-time
# optimization code (as the release build's do), reports its plugin's view,
# in which every datum, constant or not, is a D.
#
# Usage: cmake -DLIBRARY=<libkelvarn_core.a> -DOBJDUMP=<objdump> -P check_writable_data.cmake
if(NOT LIBRARY OR NOT EXISTS "${LIBRARY}")
  message(FATAL_ERROR "LIBRARY is not set or missing: ${LIBRARY}")
endif()
if(NOT OBJDUMP)
  set(OBJDUMP objdump)
endif()

execute_process(COMMAND ${OBJDUMP} -t -C "${LIBRARY}"
                OUTPUT_VARIABLE table RESULT_VARIABLE failed ERROR_VARIABLE errors)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} -t ${LIBRARY} failed: ${errors}")
endif()
if(table MATCHES "__gnu_lto_slim")
  message(FATAL_ERROR "${LIBRARY} holds link-time optimization code only (no object code to "
                      "check); build it with -ffat-lto-objects")
endif()

string(REPLACE ";" "\\;" table "${table}")
string(REPLACE "\n" ";" lines "${table}")
set(object "")
set(symbols 0)
set(writable "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+\\.o(bj)?):[ \t]+file format")
    set(object "${CMAKE_MATCH_1}")
    continue()
  endif()
  # value, flags (7 characters), section, size, name
  if(NOT line MATCHES "^[0-9a-fA-F]+ (.......) ([^ \t]+)[ \t]+[0-9a-fA-F]+[ \t]+(.*)$")
    continue()
  endif()
  set(flags "${CMAKE_MATCH_1}")
  set(section "${CMAKE_MATCH_2}")
  set(name "${CMAKE_MATCH_3}")
  math(EXPR symbols "${symbols} + 1")
  # Data objects only: section and file names are not data.
  if(flags MATCHES "[df]" OR NOT flags MATCHES "O")
    continue()
  endif()
  if(section MATCHES "^\\.data\\.rel\\.ro(\\.|$)" OR name MATCHES "DW\\.ref\\."
     OR name MATCHES "^_*(odr_asan|asan_|tsan_|sancov_)")
    continue()
  endif()
  if(section MATCHES "^\\.(t?data|t?bss|sdata|sbss)(\\.|$)" OR section STREQUAL "*COM*")
    string(APPEND writable "  ${object}: ${name} (${section})\n")
  endif()
endforeach()

if(symbols EQUAL 0)
  message(FATAL_ERROR "no symbols found in ${LIBRARY}")
endif()
if(writable)
  message(FATAL_ERROR "writable data in ${LIBRARY}: a run's state belongs in its context\n"
                      "${writable}")
endif()
message(STATUS "${symbols} symbols of ${LIBRARY}, none of them writable data")
