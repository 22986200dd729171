// Program entry: the two forms, the message loop, exit code 0.
#include <QApplication>
#include <QMessageBox>
#include <exception>
#include <memory>

#include "app/MainUnit.h"
#ifdef WB_HAVE_DIALOG
#include "settings/ComPortSettingsUnit.h"
#endif

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName("Wavebrook");
  try {
    auto mainForm = std::make_unique<TMainForm>();
    MainForm = mainForm.get();
#ifdef WB_HAVE_DIALOG
    // A child of the main window, so it is centred over it; hidden until "Comm port...".
    auto* dialog = new TCPortSettingsForm(mainForm.get(), &Config, &Communication);
    CPortSettingsForm = dialog;
#endif
    mainForm->show();
    application.exec();
    mainForm.reset();
    MainForm = nullptr;
    CPortSettingsForm = nullptr;
  } catch (const std::exception& error) {
    QMessageBox::critical(nullptr, "Wavebrook", QString::fromLocal8Bit(error.what()));
  }
  return 0;
}
