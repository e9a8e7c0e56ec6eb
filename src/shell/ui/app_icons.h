// The program's pictures, drawn in code: the application icon, the splash picture, the glyphs of the spectrum
// chart's buttons and the cursors of the image window's sampling tools.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace orv::ui {

QIcon ApplicationIcon();

// Glyph of a button by its resource name: "SAVE", "DELETE", "AUTOSCALE2", "SINGLE", "ZOOM", "MULTIPLE", "GOMMA",
// "RESET", "COPY". A null icon for any other name.
QIcon ButtonGlyph(const QString& resourceName);

// The splash picture with the version text.
QPixmap SplashPicture(const QString& versionText);

// Cursor numbers of the image window's sampling tools.
enum CursorNumber : int {
  kCursorQuad = 1,
  kCursorCirc = 2,
  kCursorQuad3 = 10,
  kCursorQuad5 = 11,
  kCursorQuad9 = 12,
  kCursorQuad17 = 13,
  kCursorCirc3 = 20,
  kCursorCirc5 = 21,
  kCursorCirc9 = 22,
  kCursorCirc17 = 23,
};

// Builds the cursors from their resource names ("QUAD3", ..., "CIRC17", "QUAD", "CIRC") and keeps them under
// their numbers. Called once at start; later calls do nothing.
void RegisterCursors();
// The cursor registered under `number`; the arrow for an unknown number (or before RegisterCursors).
QCursor SamplingCursor(int number);

}  // namespace orv::ui
