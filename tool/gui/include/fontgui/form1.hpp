#pragma once

#include "fontcore/font_choice.hpp"
#include "fontcore/palette.hpp"
#include "fontcore/preview_image.hpp"
#include "fontcore/status.hpp"
#include "fontgui/dialogs.hpp"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace fontgui {

class PreviewView;
class ScanProgressBar;
class SpinButtons;
class SwatchLabel;
class FormControls;
class FormHost;
struct Advice;

// The application's title, used by its message boxes.
QString applicationTitle();

// The generator's window. Its controls hold every setting; the handlers turn the user's actions
// into a redraw of the preview (rushpic), a scan (scanpic) or a colour pick.
class Form1 : public QWidget {
  Q_OBJECT
 public:
  explicit Form1(Dialogs& dialogs, QWidget* parent = nullptr);
  ~Form1() override;

  // The preview image the scans read, at its full size.
  const QImage& previewImage() const;
  // True while scanpic runs (it yields to the event loop once per character or row).
  bool scanning() const { return scanning_; }

  // The folder picture files go into: the executable's folder unless set (or chosen by the
  // user when that folder cannot be written).
  QString pictureFolder() const;
  void setPictureFolder(const QString& folder);

 public Q_SLOTS:
  void Form_Load();
  void Check1_Click();
  void Option1_Click(int index);
  void Combo1_Click();
  void Combo2_Click();
  void Text3_Change(int index);
  void Text4_Change();
  void Command1_Click(int index);
  void Command2_Click();
  void Label4_Click();
  void Picture1_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y);
  void Picture1_Zoomed(int factor, QPoint before, QPoint after);

 Q_SIGNALS:
  // Emitted at the end of every redraw of the preview.
  void redrawn();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class FormControls;
  friend class FormHost;

  Dialogs& dialogs_;
  fontcore::PreviewImage preview_;
  std::unique_ptr<fontcore::Palette> palette_;
  fontcore::FontChoice font_;
  std::unique_ptr<FormControls> controls_;
  std::unique_ptr<FormHost> host_;
  bool scanning_ = false;
  bool closing_ = false;
  QString pictureFolder_;
  // While a picture scan of a .pic runs: the decoded picture the scan loads in its place.
  QString scanPicture_;

  QLabel* Label3;
  QLineEdit* Text2;
  std::array<QPushButton*, 3> Command1{};  // indices 1 and 2
  QLabel* Label7;
  QComboBox* Combo1;
  QLabel* Label1;
  QComboBox* Combo2;
  std::array<QLabel*, 2> Label6{};
  std::array<QLineEdit*, 2> Text3{};
  std::array<SpinButtons*, 2> UpDown1{};
  SwatchLabel* Label4;
  QLineEdit* Text7;
  QCheckBox* Check1;
  QCheckBox* Check2;
  QLabel* Label5;
  QLineEdit* Text8;
  QPushButton* Command2;
  std::array<QRadioButton*, 2> Option1{};
  QLineEdit* Text4;
  QLineEdit* Text5;
  QLabel* Label2;
  QLineEdit* Text1;
  QScrollArea* previewArea;
  PreviewView* Picture1;
  QPlainTextEdit* Text6;
  ScanProgressBar* ProgressBar1;

  void createControls();
  void connectEvents();
  void placePreview();

  // Work procedures: they read the controls themselves.
  void rushpic();
  void scanpic();
  void selectFont();
  void selectPicture();
  void takePicture(const QString& path);
  fontcore::Status chooseArray(const QString& path);
  bool askArrayWidth(const QString& path);
  fontcore::Status loadArray(const QString& path, QImage& picture) const;
  bool stageArrayForScan(const QString& folder);
  bool choosePictureFolder();
  void showColour(const QColor& colour);
  void showPreview();
  // Shows what the engine refused and what to do about it, unless the work stopped because
  // the window is closing.
  void complain(const fontcore::Status& status, const Advice& advice);
};

}  // namespace fontgui
