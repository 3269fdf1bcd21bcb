# The kit maker's particulars shown by the demo are build-time settings.
# Defaults describe a fictional maker; set them with -DMAKER_...=... when configuring.
set(MAKER_SHORT_NAME   "示例电子" CACHE STRING "Maker's short name in Chinese (menu screen)")
set(MAKER_NAME_CN      "     示例电子科技有限公司     " CACHE STRING "Maker's full name in Chinese, centred with blanks")
set(MAKER_NAME_LATIN   "   Example Electronics Ltd.   " CACHE STRING "Maker's name in Latin letters, centred in 30 characters")
set(MAKER_SHOP         "http://shop.example.com" CACHE STRING "Maker's web-shop address")
set(MAKER_EMAIL_LINE   "Email:support@example.com" CACHE STRING "E-mail line: a label and the address")
set(MAKER_GROUP_LINE   "交流群:00000000" CACHE STRING "Chat-group line: a Chinese label and a group number")
set(MAKER_PHONE_LINE   "Tel:000-00000000" CACHE STRING "Telephone line: a label and the number")

# The texts become C string literals: escape what would end or bend them.
foreach(text SHORT_NAME NAME_CN NAME_LATIN SHOP EMAIL_LINE GROUP_LINE PHONE_LINE)
  string(REPLACE "\\" "\\\\" _escaped "${MAKER_${text}}")
  string(REPLACE "\"" "\\\"" _escaped "${_escaped}")
  string(REPLACE "\n" "\\n" _escaped "${_escaped}")
  set(MAKER_${text}_C "${_escaped}")
endforeach()

set(KIT_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/cmake/maker_texts.h.in ${KIT_GENERATED_DIR}/maker_texts.h @ONLY)
add_custom_target(maker_texts DEPENDS ${KIT_GENERATED_DIR}/maker_texts.h)
