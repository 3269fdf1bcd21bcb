// The live window on Qt's offscreen platform with the real firmware: stepping screen by screen
// pauses at the start of each screen, and what the window shows then is the PNG that --screens
// writes for the same moment; a pause holds virtual time still; S saves the panel; closing the
// window ends the run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "board/board.hpp"
#include "vkit/elf_image.hpp"
#include "run/live_run.hpp"
#include "record/screen_recorder.hpp"
#include "vkit/window/run_window.hpp"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kRunNs = 8'000'000'000;

vkit::Options quiet() {
  vkit::Options o;
  o.record_trace = false;
  o.record_commands = false;
  return o;
}

// Processes window events until `done` holds or 180 s pass (a sanitizer build on a loaded machine is slow).
template <typename F>
bool wait_for(F done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(180);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class LiveWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(KIT_FIRMWARE_ELF)) GTEST_SKIP() << "no firmware image at " << KIT_FIRMWARE_ELF;
    dir_ = fs::temp_directory_path() / ("vkit_window_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The screens of the same run, as `vkit run --screens` writes them.
    vkit::Board board(vkit::ElfImage::load(KIT_FIRMWARE_ELF), quiet());
    vkit::ScreenRecorder screens(board, dir_.string());
    screens.attach();
    board.run_for_ns(kRunNs);
    screens.finish();
    rows_ = screens.rows();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The screen on show at `ns`.
  const vkit::ScreenRecorder::Row* row_at(uint64_t ns) const {
    const vkit::ScreenRecorder::Row* on = nullptr;
    for (const auto& r : rows_)
      if (r.start_ns <= ns) on = &r;
    return on;
  }

  fs::path dir_;
  std::vector<vkit::ScreenRecorder::Row> rows_;
};

TEST_F(LiveWindowTest, StepsScreenByScreenShowingWhatTheScreensShow) {
  vkit::Board board(vkit::ElfImage::load(KIT_FIRMWARE_ELF), quiet());
  vkit::LiveRun loop(board, kRunNs);
  loop.start_paused();
  vkit::window::RunWindow window(loop, 1, "test");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  vkit::LiveRun::End end;
  std::thread runner([&] { end = loop.run(); });
  // A failed assertion returns early: end the run and take its thread back on the way out.
  struct Joiner {
    vkit::LiveRun& loop;
    std::thread& thread;
    ~Joiner() {
      if (!thread.joinable()) return;
      loop.quit();
      thread.join();
    }
  } joiner{loop, runner};

  uint64_t before = 0;
  std::vector<QImage> seen;
  for (int step = 0; step < 6; ++step) {
    QTest::keyClick(&window, Qt::Key_N);
    ASSERT_TRUE(wait_for([&] {
      const auto s = loop.snapshot();
      return s.paused && s.ns > before && s.state == "paused";
    })) << "step "
        << step;
    window.refresh();
    const uint64_t ns = window.shown_ns();
    const auto* row = row_at(ns);
    ASSERT_NE(row, nullptr) << ns;
    // A step ends within a slice of the wait that starts a screen.
    EXPECT_LT(ns - row->start_ns, row->hold_ns) << "step " << step << " at " << ns;
    const QImage expected =
        QImage(QString::fromStdString((dir_ / row->file).string())).convertToFormat(QImage::Format_RGB888);
    EXPECT_EQ(window.panel_image(), expected) << "step " << step << " at " << ns << " against " << row->file;
    if (std::find(seen.begin(), seen.end(), expected) == seen.end()) seen.push_back(expected);
    before = ns;
  }
  EXPECT_GE(seen.size(), 4u) << "the steps went past too few different screens";
  // Paused: virtual time stands still.
  QTest::qWait(200);
  EXPECT_EQ(loop.snapshot().ns, before);
  // S saves what the panel shows, named by the virtual time, in the current folder.
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_);
  QTest::keyClick(&window, Qt::Key_S);
  fs::current_path(cwd);
  char saved[40];
  std::snprintf(saved, sizeof saved, "vkit-%07llums.png", static_cast<unsigned long long>(before / 1'000'000));
  ASSERT_TRUE(fs::exists(dir_ / saved)) << saved;
  EXPECT_EQ(QImage(QString::fromStdString((dir_ / saved).string())).convertToFormat(QImage::Format_RGB888),
            window.panel_image());
  // Space runs on, Space again pauses later.
  QTest::keyClick(&window, Qt::Key_Space);
  ASSERT_TRUE(wait_for([&] { return loop.snapshot().ns > before + 100'000'000; }));
  QTest::keyClick(&window, Qt::Key_Space);
  ASSERT_TRUE(wait_for([&] { return loop.snapshot().paused; }));

  window.close();
  runner.join();
  EXPECT_EQ(end.why, "the window was closed");
  EXPECT_TRUE(end.clean);
  EXPECT_FALSE(end.full_time);  // the summary says "stopped", not "ran to its time limit"
  EXPECT_TRUE(loop.snapshot().finished);
}

// The status line stays one line as wide as the glass at every zoom, zoom 1 too: what does not
// fit is cut short, and the whole line is its tool tip.
TEST(LiveWindowStatus, OneLineAsWideAsThePanelAtEveryZoom) {
  if (!fs::exists(KIT_FIRMWARE_ELF)) GTEST_SKIP() << "no firmware image at " << KIT_FIRMWARE_ELF;
  vkit::Board board(vkit::ElfImage::load(KIT_FIRMWARE_ELF), quiet());
  board.run_for_ns(300'000'000);  // into the demo: a long function name
  for (int zoom = 1; zoom <= 4; ++zoom) {
    vkit::LiveRun loop(board, 0);
    vkit::window::RunWindow window(loop, zoom, "status");
    window.show();
    QApplication::processEvents();
    const int width = QFontMetrics(window.font()).horizontalAdvance(window.status_text());
    EXPECT_LE(width, 240 * zoom) << "zoom " << zoom << ": " << window.status_text().toStdString();
    EXPECT_FALSE(window.status_text().contains('\n'));
  }
}

// A run that ends before the window is closed says so whole on the line below the status (the
// status line is cut short at zoom 1), naming why and the virtual time it ended at.
TEST(LiveWindowEnd, ARunThatEndsFirstSaysSoWithItsVirtualTime) {
  if (!fs::exists(KIT_FIRMWARE_ELF)) GTEST_SKIP() << "no firmware image at " << KIT_FIRMWARE_ELF;
  vkit::Board board(vkit::ElfImage::load(KIT_FIRMWARE_ELF), quiet());
  vkit::LiveRun loop(board, 250'000'000);
  vkit::window::RunWindow window(loop, 1, "end");
  window.show();
  const vkit::LiveRun::End end = loop.run();
  ASSERT_TRUE(end.full_time);
  window.refresh();
  EXPECT_EQ(window.note_text().toStdString(),
            "The run has ended (time limit reached) after 0.250 s of virtual time; close the window");
  EXPECT_TRUE(window.status_text().startsWith("0.250 s")) << window.status_text().toStdString();
  EXPECT_TRUE(window.isVisible()) << "the last picture stays on show";
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
