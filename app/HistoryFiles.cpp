/*
 * Writes the kept captures to numbered files and reports how far it got. SaveHistoryClick asks for
 * a name and a format; SaveHistory copies the captures and starts a thread that runs WriteHistory,
 * while a nested event loop keeps the window answering until the thread posts its end. While both
 * run they meet in two atomics, the cancel flag and the count of files done; the result is read
 * after the join.
 */
#include "app/HistoryFiles.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <thread>

#include "app/CaptureFiles.h"
#include "app/CaptureView.h"
#include "platform/ReplaceFile.h"

std::string NumberedPath(const std::string& path, int k, int count) {
  // Capture 7 of 100 becomes "-007", and of 1000 "-0007", as that count has four digits.
  const int width = std::max(3, int(std::to_string(count).size()));
  std::string number = std::to_string(k);
  number = "-" + std::string(std::size_t(std::max(0, width - int(number.size()))), '0') + number;
  // The number goes before the extension of the name, never into a folder's.
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot that opens the name starts a hidden file's name, not an extension, so "/d/.run" gets its
  // number at the end. So does a name whose last dot lies in a folder: "/d.x/run" becomes
  // "/d.x/run-007".
  if (dot == std::string::npos || dot <= nameStart) return path + number;
  return path.substr(0, dot) + number + path.substr(dot);
}

THistorySave WriteHistory(const std::vector<analysis::CaptureRecord>& captures, int channels,
                          const analysis::CaptureFormat& format, const std::string& path,
                          const std::atomic<bool>& cancel, std::atomic<int>& done) {
  THistorySave out;
  const int count = int(captures.size());
  for (int k = 0; k < count; ++k) {
    if (cancel) {
      out.Cancelled = true;
      break;
    }
    const FileWriteResult result =
        ReplaceFile(NumberedPath(path, k + 1, count), format.Write(captures[std::size_t(k)], channels));
    if (!result.Ok) {
      out.Error = result.Error;
      break;
    }
    // Counted after the file is written, so after a failure or a cancel Written is also the index
    // of the first capture not saved.
    done = ++out.Written;
  }
  return out;
}

// ---- The view's side -----------------------------------------------------------------

namespace {

constexpr int ProgressAfterMs = 300;
constexpr int ProgressTickMs = 50;

QString NameOf(const std::string& path) { return QFileInfo(QFile::decodeName(path.c_str())).fileName(); }

}  // namespace

void TCaptureView::SaveHistoryClick() {
  if (Kept.Size() == 0) return;
  QStringList filters;
  for (const analysis::CaptureFormat* f : analysis::FormatsOf(analysis::InWindow))
    if (f->Write) filters << f->Filter;
  // The filter goes into the dialog as the preselected one and comes back as the user's choice.
  // first() needs at least one format with a writer.
  QString filter = filters.first();
  const QString path =
      QFileDialog::getSaveFileName(Host.Window, "Save history", LastFolder, filters.join(";;"), &filter);
  if (path.isEmpty()) return;
  LastFolder = QFileInfo(path).absolutePath();
  SaveHistory(path, filter);
}

bool TCaptureView::SaveHistory(const QString& path, const QString& filter) {
  // The event loop below still handles input, so this method can be entered again while a save
  // runs; Saving turns the second call away.
  if (Kept.Size() == 0 || Saving) return false;
  const TSaveTarget target = SaveTargetFor(path, filter);
  // WriteHistory calls Write unchecked, so a format without a writer has to stop here.
  if (!target.Format->Write) {
    ErrorBox("Save history", QString("The history was not saved to %1.\nOnly the capture shown has a picture; "
                                     "choose a capture file format.")
                                 .arg(QDir::toNativeSeparators(target.Path)));
    return false;
  }
  // Copies: the device's captures keep coming into the history meanwhile.
  std::vector<analysis::CaptureRecord> captures;
  for (int k = 0; k < Kept.Size(); ++k) captures.push_back(Kept.At(k).Capture);
  const int count = int(captures.size());
  // Read before the thread starts, so that the writer need not ask the host.
  const int channels = Host.ShownChannels();
  const std::string local = QFile::encodeName(QFileInfo(target.Path).absoluteFilePath()).toStdString();

  // As a file is read: on a thread of its own, the window answering, a progress dialog
  // with Cancel when it lasts. A thousand files flushed to disk one by one can take seconds.
  Saving = true;
  // Declared before the thread because it holds references to them until the join.
  std::atomic<bool> cancel{false};
  std::atomic<int> done{0};
  THistorySave result;
  QEventLoop loop;
  std::thread writer([&] {
    result = WriteHistory(captures, channels, *target.Format, local, cancel, done);
    // Queued, so that quit() runs in the window thread. If the writer ends before loop.exec()
    // begins, the event waits in the queue and still ends the loop; a direct quit() would come too
    // early and be lost.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  QProgressDialog progress(QString("Saving %1 captures...").arg(count), "Cancel", 0, count, Host.Window);
  progress.setWindowTitle("Save history");
  progress.setWindowModality(Qt::WindowModal);
  progress.setMinimumDuration(ProgressAfterMs);
  // The dialog would otherwise reset and close itself on reaching its maximum; here the end of the
  // loop decides when saving is over.
  progress.setAutoReset(false);
  progress.setAutoClose(false);
  progress.setValue(0);
  QObject::connect(&progress, &QProgressDialog::canceled, [&] { cancel = true; });
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (progress.wasCanceled()) cancel = true;
    // Widgets belong to the window thread, so the writer just counts and this timer carries the
    // count to the dialog.
    progress.setValue(done);
  });
  tick.start(ProgressTickMs);
  loop.exec();
  // Also when the program quits meanwhile: the writer stops before its next file.
  cancel = true;
  // The thread fills result without a lock; the join makes reading it below valid. A std::thread
  // destroyed unjoined would also end the program.
  writer.join();
  Saving = false;

  const QString folder = QDir::toNativeSeparators(QFileInfo(target.Path).absolutePath());
  const QString first = NameOf(NumberedPath(local, 1, count));
  const QString last = NameOf(NumberedPath(local, std::max(1, result.Written), count));
  const QString written = result.Written == 0 ? QString("no captures saved")
                          : result.Written == 1
                              ? QString("1 capture saved as %1 in %2").arg(first, folder)
                              : QString("%1 captures saved as %2 to %3 in %4").arg(result.Written).arg(first, last, folder);
  if (!result.Error.empty()) {
    Host.Status("History: " + written);
    // Files written before the failure stay. With 4 written, capture 5 failed, and its name
    // carries "-005".
    ErrorBox("Save history", QString("Capture %1 of %2 was not saved to %3.\n%4")
                                 .arg(result.Written + 1)
                                 .arg(count)
                                 .arg(QDir::toNativeSeparators(QFile::decodeName(
                                          NumberedPath(local, result.Written + 1, count).c_str())),
                                      QString::fromStdString(result.Error)));
    return false;
  }
  // A cancel that comes during the last file is too late: WriteHistory's loop ends without looking
  // at the flag again, and the save counts as complete.
  if (result.Cancelled && result.Written < count) {
    Host.Status(QString("History: saving cancelled, %1 of %2").arg(written).arg(count));
    return false;
  }
  Host.Status("History: " + written);
  return true;
}
