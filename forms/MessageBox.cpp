/*
 * Builds message boxes from plain strings and blocks the caller until they are gone. The owned
 * kind runs the dialog's own modal loop; the unowned kind is non-modal, so it waits in a local
 * event loop and is listed by caption meanwhile. Both watch the box through a QPointer, because
 * other code runs during the wait and may delete it.
 */
#include "forms/MessageBox.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace {

QMessageBox::Icon ToQtIcon(TMessageIcon icon) {
  switch (icon) {
    case TMessageIcon::Information:
      return QMessageBox::Information;
    case TMessageIcon::Warning:
      return QMessageBox::Warning;
    case TMessageIcon::Error:
      return QMessageBox::Critical;
    case TMessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The unowned boxes still open, by caption.
QHash<QString, QPointer<QMessageBox>>& OpenUnownedBoxes() {
  static QHash<QString, QPointer<QMessageBox>> boxes;
  return boxes;
}

}  // namespace

void ShowMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                    TMessageIcon icon, const std::string& detail, const std::string& advice) {
  // On the heap and watched: an owner destroyed meanwhile deletes its children.
  QPointer<QMessageBox> box = new QMessageBox(ToQtIcon(icon), Text(caption), Text(text), QMessageBox::Ok,
                                              owner ? owner->window() : nullptr);
  if (!detail.empty()) box->setDetailedText(Text(detail));
  if (!advice.empty()) box->setInformativeText(Text(advice));
  box->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
  box->exec();
  // Null if the box went with its owner, and deleting null does nothing.
  delete box.data();
}

TMessageBoxFunction ErrorBoxOwnedBy(QWidget* owner) {
  QPointer<QWidget> weakOwner(owner);
  return [weakOwner](const std::string& caption, const std::string& text, const std::string& detail,
                     const std::string& advice) {
    ShowMessageBox(weakOwner.data(), caption, text, TMessageIcon::Error, detail, advice);
  };
}

void ShowUnownedMessageBox(const std::string& caption, const std::string& text) {
  const QString key = Text(caption);
  QHash<QString, QPointer<QMessageBox>>& boxes = OpenUnownedBoxes();
  // A missing caption and an entry whose box has been deleted both read as null, so either way a
  // new box is made.
  if (QMessageBox* open = boxes.value(key)) {
    open->raise();
    open->activateWindow();
    return;
  }

  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, key, Text(text), QMessageBox::Ok);
  box->setWindowModality(Qt::NonModal);
  // The program ends with its last real window, not with this box.
  box->setAttribute(Qt::WA_QuitOnClose, false);
  // Listed before the loop starts, since a second call with this caption can only come from inside
  // that loop.
  boxes.insert(key, box);

  QEventLoop loop;
  QObject::connect(box.data(), &QDialog::finished, &loop, &QEventLoop::quit);
  // Without this, a box deleted without being closed would leave the loop waiting.
  QObject::connect(box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
  box->show();
  // Returns at once when the program is already quitting, and when it starts to quit.
  loop.exec();

  boxes.remove(key);
  delete box.data();
}
