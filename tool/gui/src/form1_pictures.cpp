// Form1's pictures: choosing one (or a .pic array) for the preview, and where picture files go.
#include "fontgui/form1.hpp"

#include "form1_pictures.hpp"
#include "window_messages.hpp"

#include "fontcore/pic_reader.hpp"
#include "fontcore/picture_file.hpp"
#include "fontcore/scanpic.hpp"
#include "fontcore/settings.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QStandardPaths>

#include <optional>

namespace fontgui {

void Form1::selectPicture() {
  const QString path = dialogs_.choosePicture(this, Text5->text(), pictureFilter());
  if (path.isEmpty()) return;
  takePicture(path);
}

// The picture selection after the chooser (or a drop): path, load with auto-size, output
// name. A picture that cannot be loaded changes nothing.
void Form1::takePicture(const QString& path) {
  const bool array = isArrayFile(path);
  const fontcore::Status status = array ? chooseArray(path) : fontcore::choose_picture(preview_, path);
  showPreview();
  if (!status) {
    complain(status, array ? arrayAdvice() : pictureAdvice());
    return;
  }
  Text5->setText(path);
  // The name is shown as the scan will take it: an identifier, not the file's name as it stands.
  if (const auto name = fontcore::output_name_from_path(path)) Text1->setText(fontcore::identifier_from(*name));
}

// A plain array carries no size. When the first size box's width does not lay its values out as
// a picture (it does not divide their count, or it gives a strip more than four times taller than
// wide), the window asks for the width, proposing those that do; the width chosen goes into the
// first size box, where the scan of the array takes it too. False: cancelled.
bool Form1::askArrayWidth(const QString& path) {
  const fontcore::DecodeResult whole = fontcore::decode_pic_file(path);
  if (!whole.picture || whole.picture->kind != fontcore::DecodedPicture::Kind::Plain) return true;
  const qint64 count = qint64(whole.picture->pixels.size());
  const double typed = fontcore::read_whole(Combo1->currentText());
  if (count == 0 || (typed >= 1 && typed <= 65535 && count % qint64(typed) == 0 && count / qint64(typed) <= 4 * typed))
    return true;
  const std::vector<int> widths = fontcore::plain_array_widths(count);
  const QString shownWidth = Combo1->currentText().trimmed();
  const int width = dialogs_.chooseWidth(this, applicationTitle(), arrayWidthQuestion(count, shownWidth),
                                         QList<int>(widths.begin(), widths.end()));
  if (width <= 0) return false;
  Combo1->setEditText(QString::number(width));  // as typed: redraws nothing
  return true;
}

// A .pic shown as a chosen picture is: auto-size on for the load, off after it.
fontcore::Status Form1::chooseArray(const QString& path) {
  if (!askArrayWidth(path)) return fontcore::Status::cancel();
  QImage picture;
  fontcore::Status status = loadArray(path, picture);
  if (!status) return status;
  const bool was = preview_.auto_size();
  preview_.set_auto_size(true);
  status = preview_.set_picture(picture);
  preview_.set_auto_size(status ? false : was);
  return status;
}

// A compressed array carries its size; a plain one carries none and is laid out at the width in
// the first size box, as picture mode scans at that width.
fontcore::Status Form1::loadArray(const QString& path, QImage& picture) const {
  const double width = fontcore::read_whole(Combo1->currentText());
  const std::optional<int> plainWidth = width >= 1 && width <= 65535 ? std::optional<int>(int(width)) : std::nullopt;
  const fontcore::DecodeResult decoded = fontcore::decode_pic_file(path, plainWidth);
  if (!decoded.picture)
    return fontcore::Status::failure(
        decoded.error.line > 0 ? QStringLiteral("cannot read the array in %1: %2").arg(path, decoded.error.text())
                               : decoded.error.text());
  picture = decoded.picture->to_image();
  if (picture.isNull()) return fontcore::Status::failure(QStringLiteral("%1 holds an empty picture").arg(path));
  return fontcore::Status::success();
}

// A picture scan of a .pic reads the decoded picture, staged as a lossless PNG in `folder`:
// RGB565 values come back unchanged, so an array can be written again plain or compressed.
bool Form1::stageArrayForScan(const QString& folder) {
  QImage picture;
  fontcore::Status status = loadArray(Text5->text(), picture);
  const QString staged = QDir(folder).filePath(QStringLiteral("array.png"));
  if (status && !picture.save(staged, "PNG"))
    status =
        fontcore::Status::failure(QStringLiteral("cannot stage the picture of %1 in %2").arg(Text5->text(), folder));
  if (!status) {
    complain(status, arrayAdvice());
    return false;
  }
  scanPicture_ = staged;
  return true;
}

QString Form1::pictureFolder() const {
  return pictureFolder_.isEmpty() ? QCoreApplication::applicationDirPath() : pictureFolder_;
}

void Form1::setPictureFolder(const QString& folder) {
  pictureFolder_ = folder;
}

// The picture folder cannot be written (the tool installed in /usr/bin, say): the window says
// so and offers a save chooser on a place the user can write. The folder chosen takes this
// scan's file and those of later scans; the name chosen becomes the output name, so the file
// written is the one chosen. A cancel scans nothing.
bool Form1::choosePictureFolder() {
  dialogs_.message(this, MessageIcon::Information, applicationTitle(), unwritableFolderNotice(pictureFolder()));
  QString start = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::homePath();
  const QString proposed = Text1->text() + QStringLiteral(".pic");
  // The name chosen becomes the output name, so it is checked as the scan would check it, while
  // the chooser is still open.
  const Dialogs::PathCheck check = [](const QString& path) {
    QString name = QFileInfo(path).fileName();
    if (name.endsWith(QLatin1String(".pic"))) name.chop(4);
    const fontcore::Status status = fontcore::check_output_name(name);
    return status ? QString() : complaint(nameAdvice(), status.message(), status.chinese());
  };
  const QString chosen = dialogs_.choosePictureFile(this, saveCaption(proposed), QDir(start).filePath(proposed), check);
  if (chosen.isEmpty()) return false;
  const QFileInfo file(chosen);
  QString name = file.fileName();
  if (name.endsWith(QLatin1String(".pic"))) name.chop(4);
  pictureFolder_ = file.absolutePath();
  Text1->setText(name);
  return true;
}

}  // namespace fontgui
