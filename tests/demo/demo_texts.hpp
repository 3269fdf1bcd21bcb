// The texts of the demo as GBK bytes, the very bytes the firmware's drawers read. The quoted
// texts are spelled here on their own; the maker's lines come from the build-time settings.
#pragma once

#include <string>

namespace demotest::text {

extern const std::string title, menu_color, menu_text, menu_picture, key_s1, key_s2;
extern const std::string color_test, num_test, font_title, welcome, support, passed;
extern const std::string maker_short_name, maker_name_cn, maker_name_latin, maker_shop, maker_email_line,
    maker_group_line, maker_phone_line;

}  // namespace demotest::text
