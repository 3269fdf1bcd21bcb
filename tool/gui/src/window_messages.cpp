#include "window_messages.hpp"

#include <QDir>

namespace fontgui {

const Advice& redrawAdvice() {
  static const Advice advice{
      QStringLiteral("无法重画预览。"),
      QStringLiteral("请选择或输入其他点数，或缩短字符串。"),
      QStringLiteral("Pick or type another cell size (点数), or shorten the character run."),
  };
  return advice;
}

const Advice& textScanAdvice() {
  static const Advice advice{
      QStringLiteral("无法扫描文字。"),
      QStringLiteral("请修改点数或缩短字符串，然后再按 Scan。"),
      QStringLiteral("Change the cell size (点数) or shorten the character run, then press Scan again."),
  };
  return advice;
}

const Advice& pictureScanAdvice() {
  static const Advice advice{
      QStringLiteral("无法生成图片文件。"),
      QStringLiteral("请检查图片路径、生成文件名和深度，然后再按 Scan。"),
      QStringLiteral("Check the picture path, the output name (生成文件) and the depth (深度), then press Scan again."),
  };
  return advice;
}

const Advice& pictureAdvice() {
  static const Advice advice{
      QStringLiteral("无法打开图片。"),
      QStringLiteral("请选择能用看图软件打开的 JPEG、BMP、GIF 或 PNG 图片，或本工具生成的 .pic 文件。"),
      QStringLiteral("Choose a JPEG, BMP, GIF or PNG picture that opens in an image viewer, or a .pic file this "
                     "tool wrote."),
  };
  return advice;
}

const Advice& arrayAdvice() {
  static const Advice advice{
      QStringLiteral("无法读取 .pic 文件。"),
      QStringLiteral("请选择本工具生成的 .pic 文件；普通数组不带尺寸，请先在点数的第一个框里填入图片宽度。"),
      QStringLiteral("Choose a .pic file this tool wrote; a plain array carries no size, so first type the "
                     "picture's width into the first 点数 box."),
  };
  return advice;
}

const Advice& nameAdvice() {
  static const Advice advice{
      QStringLiteral("这个文件名不能用。"),
      QStringLiteral("文件名（去掉 .pic）也是数组名：请只用字母、数字和“_”，不以数字开头。"),
      QStringLiteral("The file's name (without .pic) is the array's name too: use letters, digits and \"_\" only, "
                     "not starting with a digit."),
  };
  return advice;
}

QString complaint(const Advice& advice, const QString& problem, const QString& problemZh) {
  QString english = problem;
  if (!english.isEmpty()) english[0] = english[0].toUpper();
  if (!english.endsWith(u'.')) english += u'.';
  // The reason stands in the Chinese part too: in Chinese where the engine gives it so, else as
  // the engine says it (a path, the system's own words).
  const QString reasonZh = !problemZh.isEmpty() ? problemZh
                           : problem.isEmpty()  ? QString()
                                                : QStringLiteral("原因：") + problem + QStringLiteral("。");
  return advice.whatZh + reasonZh + advice.doZh + QStringLiteral("\n\n") + english + u'\n' + advice.doEn;
}

QString arrayWidthQuestion(qint64 count, const QString& width) {
  return QStringLiteral(
             "这个 .pic 是普通数组，不带尺寸：它的 %1 个值按点数第一个框的宽度 %2 "
             "排不成图片。请选择或输入图片宽度：\n\n"
             "This .pic is a plain array, which carries no size: its %1 values do not make a picture %2 pixels "
             "wide (the first 点数 box). Choose or type the picture's width:")
      .arg(count)
      .arg(width.isEmpty() ? QStringLiteral("0") : width);
}

QString unwritableFolderNotice(const QString& folder) {
  return QStringLiteral(
             "程序所在的文件夹 %1 不能写入，图片文件无法保存在程序旁边。请在接下来的对话框中选择保存位置。\n\n"
             "The tool's folder %1 cannot be written, so the picture file cannot go beside the tool. "
             "Choose where to save it in the dialog that follows.")
      .arg(QDir::toNativeSeparators(folder));
}

QString saveCaption(const QString& file) {
  return QStringLiteral("保存 %1 — Save %1").arg(file);
}

}  // namespace fontgui
