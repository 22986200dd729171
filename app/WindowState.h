#pragma once
// Where the main window opens and what of it is remembered: size, position, maximized
// state and active tab, in the "Window" section of the user's state file (not the
// settings file, which only the store's saves write). Read when the window is made,
// written when it closes. This unit touches no other section.
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>
#include <optional>
#include <string>

class QWidget;

struct WindowState {
  std::optional<QPoint> Position;  // top-left of the frame
  std::optional<QSize> Size;       // of the window without its frame
  bool Maximized = false;
  int ActiveTab = 0;
};

// What the section holds; a key that is missing or not a number leaves its field unset
// (or false, or 0). A size below 1 x 1 counts as none.
WindowState ReadWindowState(const std::string& iniPath);
// Writes the section and saves the file; false when the file could not be saved. Without a
// position, the stored one is left as it was.
bool WriteWindowState(const std::string& iniPath, const WindowState& state);

// What is remembered: the state file's section, or, while there is no state file, the
// "Window" section a settings file of an earlier release holds (left there as it is).
WindowState RecallWindowState(const std::string& statePath, const std::string& iniPath);
// Writes the state file's section, making its folder; false when it could not be saved or
// there is no state file to write ("").
bool KeepWindowState(const std::string& statePath, const WindowState& state);

// The frame rectangle a window gets on screens with these available areas: where it lies
// wholly inside one it stays; otherwise it takes the area it overlaps most, is made no
// larger than that, and moves the least distance into it. A frame that overlaps no area
// is first moved to `fallback`. With no areas the frame is returned as it was.
QRect FitFrame(QRect frame, const QVector<QRect>& areas, QPoint fallback);

// Follows a window's place and size while it is neither maximized, minimized nor full
// screen, so that what is remembered of a maximized window is where it goes back to.
class NormalPlacement : public QObject {
 public:
  // Starts from the window's place and size now; a child of the window.
  explicit NormalPlacement(QWidget* window);
  // The window's state now, with its normal place and size.
  WindowState State(int activeTab) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* Window;
  QPoint Position;
  QSize Size;
};

// Places a window that is not shown yet: `state`'s size and position where it has them,
// else `defaultSize` (without frame) and `defaultPosition` (of the frame), fitted into the
// screens' available areas with `frameExtra` added for the frame the window system will
// put around it. `canPlace` false (a window system that places windows itself) keeps the
// window system's position and only holds the size. Maximized and active tab are the
// caller's.
void PlaceWindow(QWidget* window, const WindowState& state, QSize defaultSize, QPoint defaultPosition,
                 QSize frameExtra, bool canPlace);

// Whether the window system lets a program place its windows (Wayland does not).
bool ProgramMayPlaceWindows();
