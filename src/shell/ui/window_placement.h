// Placing a window relative to another one, frame to frame, as the user sees them on the screen.
#pragma once

#include <QPoint>

class QWidget;

namespace orv::ui {

// Places the not yet shown `window` so that the top-left corner of its frame lies `offset` from the top-left
// corner of `owner`'s frame. The window manager frames a window only when it is shown, so the place is set
// first as if the window got the owner's frame, and set again once the window manager has framed it.
void PlaceFromOwnerFrame(QWidget& window, const QWidget& owner, QPoint offset);

}  // namespace orv::ui
