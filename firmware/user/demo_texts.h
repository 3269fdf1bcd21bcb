// Every text the demo draws, in one place, so that the glyph-table check and the table
// generator see exactly what main draws. UTF-8 source, compiled with -fexec-charset=GBK:
// each Chinese character reaches the image as its two GBK bytes. Blanks are significant.
#pragma once

#include "maker_texts.h"

// Texts drawn with Gui_DrawFont_GBK16.
#define DEMO_TEXT_TITLE "液晶测试程序"
#define DEMO_TEXT_MENU_COLOR "颜色填充测试"
#define DEMO_TEXT_MENU_TEXT "文字显示测试"
#define DEMO_TEXT_MENU_PICTURE "图片显示测试"
#define DEMO_TEXT_KEY_S1 "S1:Move.    "
#define DEMO_TEXT_KEY_S2 "S2:Sellect  "
#define DEMO_TEXT_COLOR_TEST "Color Test"
#define DEMO_TEXT_NUM_TEST "Num Test"
#define DEMO_TEXT_FONT_TITLE "   文字显示测试   "
#define DEMO_TEXT_SUPPORT "     全程技术支持     "
#define DEMO_TEXT_PASSED "测试成功."

// Text drawn with Gui_DrawFont_GBK24.
#define DEMO_TEXT_WELCOME "           欢迎您            "

// Lists for tools that check or build the glyph tables (one entry per text and size).
#define DEMO_TEXTS_16                                                                                      \
  DEMO_TEXT_TITLE, DEMO_TEXT_MENU_COLOR, DEMO_TEXT_MENU_TEXT, DEMO_TEXT_MENU_PICTURE, DEMO_TEXT_KEY_S1,    \
      DEMO_TEXT_KEY_S2, DEMO_TEXT_COLOR_TEST, DEMO_TEXT_NUM_TEST, DEMO_TEXT_FONT_TITLE, DEMO_TEXT_SUPPORT, \
      DEMO_TEXT_PASSED, MAKER_SHORT_NAME, MAKER_NAME_CN, MAKER_NAME_LATIN, MAKER_SHOP, MAKER_EMAIL_LINE,   \
      MAKER_GROUP_LINE, MAKER_PHONE_LINE
#define DEMO_TEXTS_24 DEMO_TEXT_WELCOME
