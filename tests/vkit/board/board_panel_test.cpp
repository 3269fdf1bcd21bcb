// The live window as the board, on Qt's offscreen platform: a click on a key, its keyboard
// shortcut, the mouse on the glass as the touch pen, the LEDs as the firmware drives them and
// the USART1 console pane, each reaching the running board through the run's inputs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <string>
#include <thread>

#include "board/board.hpp"
#include "run/live_run.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/window/board_panel.hpp"
#include "vkit/window/panel_view.hpp"
#include "vkit/window/run_window.hpp"

namespace {

using vkit::window::BoardPanel;

constexpr int kZoom = 2;

class BoardPanelTest : public testing::Test {
 protected:
  void SetUp() override {
    if (std::string(VKIT_BOARD_PARTS_ELF).empty()) GTEST_SKIP() << "no cross compiler for the test image";
    // The fixture's reset path blinks the LED on PB0.
    board = std::make_unique<vkit::Board>(
        vkit::ElfImage::load(VKIT_BOARD_PARTS_ELF), vkit::Options{},
        vkit::parse_board("parts:\n"
                          "  - { id: lcd, type: ili9341, spi: SPI2, cs: PB11, dc: PB10 }\n"
                          "  - { id: touch, type: xpt2046, spi: SPI2, cs: PB12, irq: PA8 }\n"
                          "  - { id: s1, type: button, pin: PC13, label: S1, key: '1' }\n"
                          "  - { id: s2, type: button, pin: PC14, label: S2 }\n"
                          "  - { id: d1, type: led, pin: PB0, label: D1 }\n",
                          "test.yaml"));
    open_window(100'000'000);
  }
  // A window on a run of `run_ns` of virtual time.
  void open_window(uint64_t run_ns) {
    window.reset();
    loop = std::make_unique<vkit::LiveRun>(*board, run_ns);
    window = std::make_unique<vkit::window::RunWindow>(*loop, kZoom, "test");
    panel = vkit::window::attach_board_panel(*window, *loop);
    view = window->findChild<vkit::window::PanelView*>();
  }
  // Runs the board to its end while the window takes its events.
  void run() {
    std::thread runner([&] { loop->run(); });
    while (!loop->snapshot().finished) QTest::qWait(5);
    runner.join();
    panel->refresh();
  }
  vkit::Button& button(const char* id) { return dynamic_cast<vkit::Button&>(*board->parts().find(id)); }
  vkit::TouchScreen& touch() { return dynamic_cast<vkit::TouchScreen&>(*board->parts().find("touch")); }

  std::unique_ptr<vkit::Board> board;
  std::unique_ptr<vkit::LiveRun> loop;
  std::unique_ptr<vkit::window::RunWindow> window;
  BoardPanel* panel = nullptr;
  vkit::window::PanelView* view = nullptr;
};

TEST_F(BoardPanelTest, KeysShowTheirShortcutsAndPressTheButtons) {
  ASSERT_NE(panel->button("s1"), nullptr);
  EXPECT_EQ(panel->button("s1")->text(), "S1 (1)");
  EXPECT_EQ(panel->button("s2")->text(), "S2");
  QTest::mousePress(panel->button("s2"), Qt::LeftButton);
  QTest::keyPress(window.get(), Qt::Key_1);
  run();
  EXPECT_TRUE(button("s1").pressed());
  EXPECT_TRUE(button("s2").pressed());
  EXPECT_FALSE(board->gpio('C').pin(13).level) << "a key to ground, held";
}

TEST_F(BoardPanelTest, ReleasedKeysLetGo) {
  QTest::keyPress(window.get(), Qt::Key_1);
  QTest::keyRelease(window.get(), Qt::Key_1);
  QTest::mouseClick(panel->button("s2"), Qt::LeftButton);
  run();
  EXPECT_FALSE(button("s1").pressed());
  EXPECT_FALSE(button("s2").pressed());
}

TEST_F(BoardPanelTest, AClickHoldsLongEnoughForAPollingFirmware) {
  open_window(BoardPanel::kShortestPressNs - 10'000'000);
  QTest::mouseClick(panel->button("s2"), Qt::LeftButton);
  QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(20, 30));
  run();
  EXPECT_TRUE(button("s2").pressed()) << "released only after the shortest press";
  EXPECT_TRUE(touch().touched());
}

TEST_F(BoardPanelTest, TheMouseOnTheGlassIsThePen) {
  ASSERT_NE(view, nullptr);
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20 * kZoom + 1, 30 * kZoom + 1));
  run();
  ASSERT_TRUE(touch().touched());
  // The default calibration: column 20 and row 30.
  EXPECT_EQ(touch().readings().x, static_cast<uint16_t>(std::lround(200 + 3700.0 * 20 / 239)));
  EXPECT_EQ(touch().readings().y, static_cast<uint16_t>(std::lround(200 + 3700.0 * 30 / 319)));
}

TEST_F(BoardPanelTest, ThePenLifted) {
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 30));
  QTest::mouseMove(view, QPoint(60, 70));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(60, 70));
  QTest::mouseMove(view, QPoint(90, 90));  // no pen down: nothing
  QTest::mousePress(view, Qt::RightButton, {}, QPoint(90, 90));
  run();
  EXPECT_FALSE(touch().touched());
}

TEST_F(BoardPanelTest, LedsFollowTheFirmware) {
  QLabel* d1 = panel->led("d1");
  ASSERT_NE(d1, nullptr);
  EXPECT_FALSE(d1->property("lit").toBool());
  run();
  const auto& led = dynamic_cast<const vkit::Led&>(*board->parts().find("d1"));
  EXPECT_GE(led.changes().size(), 4u) << "the fixture blinks it";
  EXPECT_EQ(d1->property("lit").toBool(), led.lit());
  EXPECT_TRUE(d1->text().contains("D1"));
}

TEST_F(BoardPanelTest, TheConsoleTakesTypedLines) {
  QLineEdit* input = panel->console_input();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(board->usart(1).line() != nullptr, true) << "the pane is on USART1";
  QTest::keyClicks(input, "hi 1");
  QTest::keyClick(input, Qt::Key_Return);
  EXPECT_TRUE(input->text().isEmpty());
  EXPECT_FALSE(button("s1").pressed()) << "a 1 typed into the console is no key press";
  uint8_t got[16];
  const size_t n = board->usart(1).line()->take(got, sizeof got);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(got), n), "hi 1\n");
  // What the firmware sends shows in the pane, carriage returns dropped.
  for (char c : std::string("ok\r\nready")) board->usart(1).line()->sent(static_cast<uint8_t>(c), 0);
  panel->refresh();
  EXPECT_EQ(panel->console_output()->toPlainText(), "ok\nready");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
