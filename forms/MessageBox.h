#pragma once
// Message boxes. The link's serial failures end up here: a modal box owned by a window,
// with the program's own text, and the operating system's reason as the detail.
#include <functional>
#include <string>

class QWidget;

enum class TMessageIcon { None, Information, Warning, Error };

// One OK button; returns when the box is dismissed. With an owner the box is modal over
// it (and stays on top of it), without one it is modal for the whole program. A
// non-empty detail goes into the box's detailed text (behind "Show Details..."), a
// non-empty advice into its informative text, read under the text without a click; the
// text itself is never replaced. An owner destroyed while the box is open takes the box
// with it; the call then returns.
void ShowMessageBox(QWidget* owner, const std::string& caption, const std::string& text,
                    TMessageIcon icon, const std::string& detail = {}, const std::string& advice = {});

// The shape TCommunication's error box has (TErrorBox): the error icon, owned by owner.
// The owner is held weakly: once it is gone the box has no owner instead of a dead one.
using TMessageBoxFunction = std::function<void(const std::string& caption, const std::string& text,
                                               const std::string& detail, const std::string& advice)>;
TMessageBoxFunction ErrorBoxOwnedBy(QWidget* owner);

// A box with no owner and no icon (the About box): every window of the program stays
// usable while it is open, and the call returns when it is closed. Asked again with the
// same caption while one is open, it brings that one to the front and returns at once.
// It never keeps the program alive: when the last other window closes, the program
// ends and this call returns.
void ShowUnownedMessageBox(const std::string& caption, const std::string& text);
