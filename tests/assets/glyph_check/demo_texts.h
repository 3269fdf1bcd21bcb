// Texts for the glyph check's own test, against the small tables of font.cpp beside it.
#pragma once

#define TEXT_COVERED "测试 ok, 测试"
#define TEXT_WELCOME_AT_16 "欢迎"
#define MAKER_LINE "群:鼹 鼹"
#define TEXT_AT_24 "欢测 A"
#define TEXT_LONE_LEAD "x\xB2"

#define DEMO_TEXTS_16 TEXT_COVERED, TEXT_WELCOME_AT_16, MAKER_LINE
#define DEMO_TEXTS_24 TEXT_AT_24, TEXT_LONE_LEAD
