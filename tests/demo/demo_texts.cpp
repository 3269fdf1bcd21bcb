// Compiled with -fexec-charset=GBK (see CMakeLists.txt): every Chinese character below becomes
// its two GBK bytes. Blanks are significant.
#include "demo_texts.hpp"

#include "maker_texts.h"

namespace demotest::text {

const std::string title = "液晶测试程序";
const std::string menu_color = "颜色填充测试";
const std::string menu_text = "文字显示测试";
const std::string menu_picture = "图片显示测试";
const std::string key_s1 = "S1:Move.    ";
const std::string key_s2 = "S2:Sellect  ";
const std::string color_test = "Color Test";
const std::string num_test = "Num Test";
const std::string font_title = "   文字显示测试   ";
const std::string welcome = "           欢迎您            ";
const std::string support = "     全程技术支持     ";
const std::string passed = "测试成功.";

const std::string maker_short_name = MAKER_SHORT_NAME;
const std::string maker_name_cn = MAKER_NAME_CN;
const std::string maker_name_latin = MAKER_NAME_LATIN;
const std::string maker_shop = MAKER_SHOP;
const std::string maker_email_line = MAKER_EMAIL_LINE;
const std::string maker_group_line = MAKER_GROUP_LINE;
const std::string maker_phone_line = MAKER_PHONE_LINE;

}  // namespace demotest::text
