# make-assets.py refuses a maker text with a character outside GB2312, naming the character
# and the text, before it runs the font tool (FAKE_FONT is never run).
set(cases
  "MAKER_NAME_CN|  示例镕科技  |镕 (U+9555, GBK E9 46) in MAKER_NAME_CN is not a GB2312 character: hz16"
  "MAKER_GROUP_LINE|群€:0|€ (U+20AC, not in GBK) in MAKER_GROUP_LINE is not a GB2312 character: hz16")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 var)
  list(GET case 1 value)
  list(GET case 2 expected)
  foreach(v MAKER_SHORT_NAME MAKER_NAME_CN MAKER_NAME_LATIN MAKER_SHOP MAKER_EMAIL_LINE
            MAKER_GROUP_LINE MAKER_PHONE_LINE)
    set(${v}_C "x")
  endforeach()
  set(${var}_C "${value}")
  file(REMOVE_RECURSE ${WORK})
  configure_file(${TEMPLATE} ${WORK}/generated/maker_texts.h @ONLY)
  execute_process(COMMAND ${PYTHON} ${SCRIPT} ${WORK} --font ${FAKE_FONT} --out-dir ${WORK}/out
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(rc EQUAL 0 OR EXISTS ${WORK}/out)
    message(FATAL_ERROR "${var} \"${value}\": accepted, expected a refusal")
  endif()
  string(FIND "${err}" "${expected}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${var} \"${value}\": message\n${err}\nlacks\n${expected}")
  endif()
endforeach()
