# Fails when a file of the library includes a header of a folder above its
# own. The folders from the bottom up; each may include its own headers and
# those of the folders below it (docs/developer.md, "Layout of the code"), and the
# public headers (include/kelvarn/) from any of them. The program's own
# folder (program/) sits on top of the library.
#
# Usage: cmake -DSOURCE_DIR=<repository root> -P check_layers.cmake
set(layers params atomic plasma transfer network driver program)
set(public_headers kelvarn)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

set(violations "")
set(files_checked 0)
foreach(folder IN LISTS layers)
  list(FIND layers ${folder} own_rank)
  file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    math(EXPR files_checked "${files_checked} + 1")
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS includes)
      if(NOT line MATCHES "\"([A-Za-z0-9_]+)/[^\"]*\"")
        continue()
      endif()
      set(included_folder "${CMAKE_MATCH_1}")
      if(included_folder IN_LIST public_headers)
        continue()
      endif()
      list(FIND layers ${included_folder} included_rank)
      if(included_rank GREATER own_rank OR included_rank EQUAL -1)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        string(APPEND violations "  ${name} (${folder}/) includes ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(files_checked EQUAL 0)
  message(FATAL_ERROR "no source files found under ${SOURCE_DIR}")
endif()
string(REPLACE ";" " < " order "${layers}")
if(violations)
  message(FATAL_ERROR "includes of a folder above its own, or of no folder of the library "
                      "(${order}):\n${violations}")
endif()
message(STATUS "${files_checked} files include only their own folder and the folders below it")
