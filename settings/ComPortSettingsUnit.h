#pragma once
// The communication settings dialog: shows and edits the store's five port values,
// tries the port, saves, and holds the program's one LineSettings, which opening the
// port applies.
#include <QDialog>
#include <QGroupBox>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <cstdint>

#include "forms/RadioGroup.h"
#include "forms/UpDown.h"
#include "platform/PortsSection.h"
#include "platform/SerialPort.h"
#include "settings/Configunit.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QShowEvent;
class QToolButton;
class TCommunication;



class TCPortSettingsForm : public QDialog, public TStoredSettingsTarget {
  Q_OBJECT

 public:
  // config and communication point at the program's references, which are set and
  // cleared later; either may be null (the dialog then sees no store or no link).
  explicit TCPortSettingsForm(QWidget* parent = nullptr, TConfig* const* config = nullptr,
                              TCommunication* const* communication = nullptr);
  ~TCPortSettingsForm() override;

  void SetProgramReferences(TConfig* const* config, TCommunication* const* communication);
  // The system's devices and stable names, for the port items' tool tips and for
  // pinning a saved port to its adapter; the "Ports" section is the store's INI file's.
  // Tests hand in temporary folders; the program keeps the real system.
  void SetPortSystem(PortSystem system);

  // The layout's components, by name.
  QPushButton* Button1 = nullptr;
  QGroupBox* GroupBox1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QComboBox* PortComboBox = nullptr;
  QComboBox* BRComboBox = nullptr;
  QLineEdit* BSEdit = nullptr;
  TUpDown* BSUpDown = nullptr;
  TRadioGroup* ParityRG = nullptr;
  TRadioGroup* StopBitsRG = nullptr;
  QPushButton* OpenButton = nullptr;
  QPushButton* CloseButton = nullptr;
  QPushButton* SaveButton = nullptr;

  // The line settings, in the encoding the port is configured with.
  uint32_t LineBaudRate = 19200;
  uint8_t LineByteSize = 8;
  uint8_t LineParity = NOPARITY;
  uint8_t LineStopBits = ONESTOPBIT;

  LineSettings GetLineSettings() const;

  // Shows the stored port settings and brings the line settings in line with them.
  void ApplyStoredSettings() override;

  // Handlers. Sender is the control, or the dialog when run from code.
  void FormCreate(QObject* Sender);
  void FormActivate(QObject* Sender);
  void PortComboBoxChange(QObject* Sender);
  void BRComboBoxChange(QObject* Sender);
  void ParityRGClick(QObject* Sender);
  void StopBitsRGClick(QObject* Sender);
  // Runs once the byte-size position has changed.
  void BSUpDownChanging(QObject* Sender);
  void OpenButtonClick(QObject* Sender);
  void CloseButtonClick(QObject* Sender);
  void SaveButtonClick(QObject* Sender);
  void Button1Click(QObject* Sender);


 protected:
  void showEvent(QShowEvent* event) override;
  // The dialog has no Cancel: Esc neither closes it nor ends a modal showing.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TConfig* Config() const { return ConfigRef ? *ConfigRef : nullptr; }
  TCommunication* Communication() const { return CommunicationRef ? *CommunicationRef : nullptr; }
  // Each port item's tool tip names the device it resolves to.
  void UpdatePortToolTips();

  TConfig* const* ConfigRef = nullptr;
  TCommunication* const* CommunicationRef = nullptr;
  PortsSection Ports() const;

  PortSystem System;
};
