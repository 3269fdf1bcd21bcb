# Configures (when new or given other arguments) and builds one firmware image; with STAMP and
# DEPFILE it then writes every file the image's build read as the depfile of STAMP and touches
# STAMP. Run by kit_firmware_image (cmake/FirmwareImage.cmake):
#   cmake -DSOURCE=DIR -DBINARY=DIR -DGENERATOR=G -DMAKE_PROGRAM=P -DARGS=a|b|c
#         [-DSTAMP=FILE -DDEPFILE=FILE] -P firmware_image_build.cmake
string(REPLACE "|" ";" args "${ARGS}")

set(args_file ${BINARY}/image-arguments.txt)
set(old_args "")
if(EXISTS ${args_file})
  file(READ ${args_file} old_args)
endif()
if(NOT EXISTS ${BINARY}/CMakeCache.txt OR NOT old_args STREQUAL "${ARGS}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G ${GENERATOR}
                          -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} ${args}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "configuring the firmware image in ${BINARY} failed")
  endif()
  file(WRITE ${args_file} "${ARGS}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the firmware image in ${BINARY} failed")
endif()

if(NOT STAMP)
  return()
endif()
# What the image's own build read: the inputs of its steps (sources, linker script), the headers
# its compiler found (the deps log) and the files its configure read (build.ninja's inputs).
set(paths "")
foreach(tool "inputs;all" "inputs;build.ninja" "deps")
  execute_process(COMMAND ${MAKE_PROGRAM} -C ${BINARY} -t ${tool} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot list the inputs of the firmware image in ${BINARY} (${MAKE_PROGRAM} -t ${tool})")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(IS_ABSOLUTE "${line}" AND EXISTS "${line}")
      list(APPEND paths "${line}")
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES paths)
set(text "${STAMP}:")
foreach(path IN LISTS paths)
  string(REPLACE " " "\\ " path "${path}")
  string(APPEND text " \\\n  ${path}")
endforeach()
file(WRITE ${DEPFILE} "${text}\n")
file(TOUCH ${STAMP})
