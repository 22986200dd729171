// Program entry: the two forms, the message loop, exit code 0.
#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/MainUnit.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("Wavebrook");
  try {
    CreateForms()->show();
    application.exec();
    DestroyForms();
  } catch (const std::exception& error) {
    // Qt has no exception class of its own; whatever escapes is shown, and the exit code
    // stays 0.
    QMessageBox::critical(nullptr, "Wavebrook", QString::fromLocal8Bit(error.what()));
    DestroyForms();
  }
  return 0;
}
