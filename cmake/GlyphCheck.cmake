# Every double-byte character that the demo draws must have a glyph in the table of its size.
# glyph_checker is compiled for the host from the firmware's texts and tables with the
# firmware's execution character set; the glyph_check target runs it, and the firmware
# depends on that target, so a missing glyph fails the build with a message naming it.
add_executable(glyph_checker ${CMAKE_SOURCE_DIR}/firmware/check/glyph_check.cpp)
target_include_directories(glyph_checker PRIVATE
  ${CMAKE_SOURCE_DIR}/firmware/user ${KIT_GENERATED_DIR})
target_compile_options(glyph_checker PRIVATE -fexec-charset=GBK)
add_dependencies(glyph_checker maker_texts)

set(KIT_GLYPH_CHECK_STAMP ${KIT_GENERATED_DIR}/glyph_check.stamp)
add_custom_command(OUTPUT ${KIT_GLYPH_CHECK_STAMP}
  COMMAND glyph_checker ${CMAKE_SOURCE_DIR}/firmware/user/demo_texts.h
  COMMAND ${CMAKE_COMMAND} -E touch ${KIT_GLYPH_CHECK_STAMP}
  DEPENDS glyph_checker ${CMAKE_SOURCE_DIR}/firmware/user/demo_texts.h
  COMMENT "Checking that the glyph tables cover every text of the demo"
  VERBATIM)
add_custom_target(glyph_check ALL DEPENDS ${KIT_GLYPH_CHECK_STAMP})
