/*
 * Keeps a window's normal position and size, its maximized flag and its active tab in an ini file,
 * and fits a recalled frame onto the screens there are now. NormalPlacement follows the window
 * while it is in its normal state, and its State() gives the record that KeepWindowState writes.
 * On the way back RecallWindowState reads a record and PlaceWindow applies its geometry through
 * FitFrame.
 */
#include "app/WindowState.h"

#include <sys/stat.h>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <climits>

#include "platform/IniFile.h"
#include "platform/IniLocation.h"

namespace {

constexpr const char* Section = "Window";
constexpr const char* LeftKey = "Left";
constexpr const char* TopKey = "Top";
constexpr const char* WidthKey = "Width";
constexpr const char* HeightKey = "Height";
constexpr const char* MaximizedKey = "Maximized";
constexpr const char* ActiveTabKey = "ActiveTab";
// No stored value reads as this; a window is never placed there.
constexpr int32_t Missing = INT32_MIN;

// The area the frame overlaps most, or -1 when it overlaps none.
int MostOverlapped(const QRect& frame, const QVector<QRect>& areas) {
  int best = -1;
  qint64 bestArea = 0;
  for (int i = 0; i < areas.size(); ++i) {
    const QRect common = frame.intersected(areas[i]);
    const qint64 area = qint64(common.width()) * common.height();
    // Areas that don't touch the frame give 0 and are never picked; on a tie the earlier one
    // stays.
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  return best;
}

}  // namespace

WindowState ReadWindowState(const std::string& iniPath) {
  const IniFile ini(iniPath);
  WindowState state;
  const int32_t left = ini.ReadInteger(Section, LeftKey, Missing);
  const int32_t top = ini.ReadInteger(Section, TopKey, Missing);
  // Half a position counts as none. Negative coordinates are valid, as on a screen left of the
  // primary one.
  if (left != Missing && top != Missing) state.Position = QPoint(left, top);
  const int32_t width = ini.ReadInteger(Section, WidthKey, Missing);
  const int32_t height = ini.ReadInteger(Section, HeightKey, Missing);
  if (width != Missing && height != Missing && width >= 1 && height >= 1) state.Size = QSize(width, height);
  state.Maximized = ini.ReadInteger(Section, MaximizedKey, 0) == 1;
  state.ActiveTab = std::max(ini.ReadInteger(Section, ActiveTabKey, 0), 0);
  return state;
}

bool WriteWindowState(const std::string& iniPath, const WindowState& state) {
  IniFile ini(iniPath);
  if (state.Position) {
    ini.WriteInteger(Section, LeftKey, state.Position->x());
    ini.WriteInteger(Section, TopKey, state.Position->y());
  }
  if (state.Size) {
    ini.WriteInteger(Section, WidthKey, state.Size->width());
    ini.WriteInteger(Section, HeightKey, state.Size->height());
  }
  ini.WriteInteger(Section, MaximizedKey, state.Maximized ? 1 : 0);
  ini.WriteInteger(Section, ActiveTabKey, state.ActiveTab);
  return ini.Save();
}

// The state file wins by merely existing: keys it lacks are not looked up in the ini file.
WindowState RecallWindowState(const std::string& statePath, const std::string& iniPath) {
  struct stat st {};
  if (!statePath.empty() && ::stat(statePath.c_str(), &st) == 0) return ReadWindowState(statePath);
  return ReadWindowState(iniPath);
}

bool KeepWindowState(const std::string& statePath, const WindowState& state) {
  return !statePath.empty() && MakeFoldersFor(statePath) && WriteWindowState(statePath, state);
}

QRect FitFrame(QRect frame, const QVector<QRect>& areas, QPoint fallback) {
  if (areas.isEmpty()) return frame;
  int i = MostOverlapped(frame, areas);
  // A frame off every area moves to the fallback; if that is off too, the first area takes it.
  if (i < 0) {
    frame.moveTopLeft(fallback);
    i = std::max(MostOverlapped(frame, areas), 0);
  }
  const QRect& area = areas[i];
  if (area.contains(frame)) return frame;
  // Shrinking comes first, so that the clamps' upper bounds can't fall below their lower ones. In
  // an area 1920 wide at x 0, a frame 800 wide at x 1800 keeps its width and moves to 1120.
  const QSize size = frame.size().boundedTo(area.size());
  const int x = std::clamp(frame.x(), area.x(), area.x() + area.width() - size.width());
  const int y = std::clamp(frame.y(), area.y(), area.y() + area.height() - size.height());
  return {QPoint(x, y), size};
}

NormalPlacement::NormalPlacement(QWidget* window)
    : QObject(window), Window(window), Position(window->pos()), Size(window->size()) {
  window->installEventFilter(this);
}

WindowState NormalPlacement::State(int activeTab) const {
  WindowState state;
  if (ProgramMayPlaceWindows()) state.Position = Position;
  state.Size = Size;
  state.Maximized = Window->isMaximized();
  state.ActiveTab = activeTab;
  return state;
}

// Moves and resizes while maximized, minimized or full screen are ignored, so the last normal
// geometry survives them. Returning false lets the event go on to the window.
bool NormalPlacement::eventFilter(QObject* watched, QEvent* event) {
  const bool normal = !(Window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
  if (watched == Window && normal && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
    Position = Window->pos();
    Size = Window->size();
  }
  return false;
}

// Leaves Maximized and ActiveTab to the caller. Sizes are kept without the window frame, so
// frameExtra is added for the fitting and taken off again before the resize.
void PlaceWindow(QWidget* window, const WindowState& state, QSize defaultSize, QPoint defaultPosition,
                 QSize frameExtra, bool canPlace) {
  const QSize size = state.Size.value_or(defaultSize);
  QVector<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  // Without placing, only the size can be held down, to what the primary screen offers.
  if (!canPlace) {
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      window->resize(size.boundedTo(screen->availableGeometry().size() - frameExtra));
    return;
  }
  const QPoint position = state.Position.value_or(defaultPosition);
  const QRect frame = FitFrame(QRect(position, size + frameExtra), areas, defaultPosition);
  window->move(frame.topLeft());
  window->resize(frame.size() - frameExtra);
}

// Wayland doesn't let a client set its own position on the screen; the prefix also matches
// variants such as "wayland-egl".
bool ProgramMayPlaceWindows() { return !QGuiApplication::platformName().startsWith("wayland"); }
