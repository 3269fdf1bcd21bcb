# Regenerates the tables and the picture into WORK and compares them byte for byte with the
# committed sources in COMMITTED.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${PYTHON} ${SCRIPT} ${BUILD_DIR} --font ${FONT} --out-dir ${WORK}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "make-assets.py failed (exit ${rc})")
endif()
foreach(name font.cpp Picture.cpp)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${COMMITTED}/${name} ${WORK}/${name}
    RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    execute_process(COMMAND diff -u ${COMMITTED}/${name} ${WORK}/${name} OUTPUT_VARIABLE d)
    string(SUBSTRING "${d}" 0 3000 d)
    message(FATAL_ERROR "${COMMITTED}/${name} is not what scripts/assets/make-assets.py makes "
      "now; run it and commit the result.\n${d}")
  endif()
endforeach()
