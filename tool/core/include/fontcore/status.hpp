#pragma once

#include <QString>

namespace fontcore {

/// Outcome of a piece of work: ok, or a refusal/failure with one line of text for the user.
/// `cancelled` marks work that stopped because the host asked it to (window closing).
class Status {
 public:
  static Status success() { return Status(); }
  static Status failure(QString message) { return Status(std::move(message), false); }
  /// A refusal the window's user causes, with its reason in the window's language too.
  static Status failure(QString message, QString chinese) {
    Status s(std::move(message), false);
    s.chinese_ = std::move(chinese);
    return s;
  }
  static Status cancel() { return Status(QStringLiteral("cancelled"), true); }

  bool ok() const { return ok_; }
  bool cancelled() const { return cancelled_; }
  /// One line, no trailing full stop needed by callers; empty when ok().
  const QString& message() const { return message_; }
  /// The same reason in Chinese, one sentence; empty when only the English one is known.
  const QString& chinese() const { return chinese_; }
  explicit operator bool() const { return ok_; }

 private:
  Status() = default;
  Status(QString message, bool cancelled) : ok_(false), cancelled_(cancelled), message_(std::move(message)) {}

  bool ok_ = true;
  bool cancelled_ = false;
  QString message_;
  QString chinese_;
};

}  // namespace fontcore
