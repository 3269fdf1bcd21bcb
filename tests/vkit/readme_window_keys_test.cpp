// The README's table of the live window's keys against the window itself, on the kit's board:
// each key the table lists, sent to the window, does one thing there (one of the window's own
// actions, or one of the board's buttons held down while it is), and every key the window takes
// is in the table. A key added, dropped or renamed on either side fails here.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QPushButton>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "board/board.hpp"
#include "run/live_run.hpp"
#include "vkit/elf_image.hpp"
#include "vkit/parts.hpp"
#include "vkit/window/board_panel.hpp"
#include "vkit/window/run_window.hpp"

namespace fs = std::filesystem;

namespace {

// The first column of the table that starts "| Key |" in the README's section on the live
// window; a cell may hold several keys ("1, 2").
std::vector<std::string> readme_keys() {
  std::ifstream in(KIT_README);
  std::vector<std::string> keys;
  std::string line;
  bool section = false, table = false;
  while (std::getline(in, line)) {
    if (!section) {
      section = line == "### The live window";
      continue;
    }
    if (line.rfind('#', 0) == 0) break;
    if (!table) {
      table = line.rfind("| Key |", 0) == 0;
      continue;
    }
    if (line.rfind("|---", 0) == 0) continue;
    if (line.rfind("| ", 0) != 0) break;
    std::string cell = line.substr(2, line.find(" |", 2) - 2);
    for (size_t at = 0; at <= cell.size();) {
      const size_t comma = cell.find(", ", at);
      keys.push_back(cell.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
      if (comma == std::string::npos) break;
      at = comma + 2;
    }
  }
  return keys;
}

TEST(ReadmeWindowKeys, EachListedKeyDoesOneThingAndTheWindowTakesNoOther) {
  if (!fs::exists(KIT_FIRMWARE_ELF)) GTEST_SKIP() << "no firmware image at " << KIT_FIRMWARE_ELF;
  const std::vector<std::string> listed = readme_keys();
  ASSERT_FALSE(listed.empty()) << "no table starting '| Key |' under '### The live window' in " << KIT_README;

  vkit::Options quiet;
  quiet.record_trace = false;
  quiet.record_commands = false;
  vkit::Board board(vkit::ElfImage::load(KIT_FIRMWARE_ELF), quiet);
  vkit::LiveRun loop(board, 1'000'000'000);
  vkit::window::RunWindow window(loop, 1, "keys");
  vkit::window::BoardPanel* panel = vkit::window::attach_board_panel(window, loop);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  std::vector<std::string> triggered;
  for (QAction* a : window.actions())
    QObject::connect(a, &QAction::triggered, [&triggered, a] { triggered.push_back(a->text().toStdString()); });
  std::vector<std::string> buttons;
  for (const auto& part : board.parts().all())
    if (dynamic_cast<vkit::Button*>(part.get())) buttons.push_back(part->spec().id);

  // S saves a picture in the current folder.
  const fs::path dir = fs::temp_directory_path() / ("vkit_readme_keys_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path cwd = fs::current_path();
  fs::current_path(dir);
  for (const std::string& name : listed) {
    const QKeySequence seq = QKeySequence::fromString(QString::fromStdString(name));
    ASSERT_EQ(seq.count(), 1) << "README key '" << name << "' is not one key";
    const Qt::Key key = seq[0].key();
    triggered.clear();
    QTest::keyPress(&window, key);
    std::vector<std::string> held;
    for (const std::string& id : buttons)
      if (panel->button(id) && panel->button(id)->isDown()) held.push_back(id);
    QTest::keyRelease(&window, key);
    EXPECT_EQ(triggered.size() + held.size(), 1u)
        << "README key '" << name << "': " << triggered.size() << " actions and " << held.size() << " buttons";
  }
  fs::current_path(cwd);
  fs::remove_all(dir);

  const std::set<std::string> in_table(listed.begin(), listed.end());
  for (QAction* a : window.actions())
    for (const QKeySequence& s : a->shortcuts())
      EXPECT_TRUE(in_table.count(s.toString().toStdString()))
          << "the window's '" << a->text().toStdString() << "' key " << s.toString().toStdString()
          << " is not in the README's table";
  for (const auto& part : board.parts().all()) {
    const std::string& key = part->spec().key;
    if (key.empty()) continue;
    EXPECT_TRUE(in_table.count(QKeySequence::fromString(QString::fromStdString(key)).toString().toStdString()))
        << part->spec().id << "'s key " << key << " is not in the README's table";
  }
}

}  // namespace
