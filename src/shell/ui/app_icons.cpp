/*
 * Draws every picture the shell shows with QPainter: the application icon at several sizes,
 * 32-pixel button glyphs chosen by resource name, the splash picture and the sampling cursors.
 * Small helpers supply a transparent canvas, round-capped pens, the spectrum gradient, plot axes
 * and sine curves. The icon is built once in a function-local static. The cursors live in one
 * process-wide table that RegisterCursors fills once; SamplingCursor only looks numbers up, so a
 * cursor asked for before registration comes back as the arrow.
 */
#include "shell/ui/app_icons.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orv::ui {
namespace {

// All coordinates in DrawGlyph, DrawAxes and DrawCurve assume this 32×32 canvas.
constexpr int kGlyphSize = 32;

// Colours of the visible spectrum, violet to red, for the pictures that show one.
QLinearGradient SpectrumGradient(QPointF from, QPointF to) {
  // Stop positions are fractions of the line from `from` to `to`, so the same colours stretch over
  // a 30-unit icon strip or the 520-pixel splash band.
  QLinearGradient g(from, to);
  g.setColorAt(0.00, QColor(110, 40, 170));
  g.setColorAt(0.18, QColor(40, 70, 220));
  g.setColorAt(0.36, QColor(0, 170, 200));
  g.setColorAt(0.52, QColor(40, 180, 60));
  g.setColorAt(0.68, QColor(230, 220, 40));
  g.setColorAt(0.84, QColor(245, 140, 30));
  g.setColorAt(1.00, QColor(210, 30, 30));
  return g;
}

QPixmap Canvas(int size) {
  QPixmap pm(size, size);
  // A new QPixmap's contents are undefined, so it is cleared to transparent before anything is
  // drawn on it.
  pm.fill(Qt::transparent);
  return pm;
}

// Round caps and joins keep short thick strokes from looking blocky at glyph size.
QPen Ink(const QColor& c, double width) { return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

const QColor kInk(45, 55, 72);
const QColor kAccent(30, 110, 190);

// Samples 25 points from x=4 to x=28. The angle runs over 3.2 radians, just over half a sine
// period, so the curve rises 6 pixels and comes back near base. With base 17 it runs 17 → 11 →
// about 17.3.
void DrawCurve(QPainter& p, const QColor& colour, double phase, double base) {
  QPainterPath path;
  for (int i = 0; i <= 24; ++i) {
    const double x = 4 + i;
    const double y = base - 6 * std::sin((i / 24.0) * 3.2 + phase);
    if (i == 0)
      path.moveTo(x, y);
    else
      path.lineTo(x, y);
  }
  p.setPen(Ink(colour, 2.2));
  p.drawPath(path);
}

// Draws an L along the left and bottom edges, meeting at (4,28), for the glyphs that picture a
// plot.
void DrawAxes(QPainter& p) {
  p.setPen(Ink(kInk, 1.6));
  p.drawLine(QPointF(4, 4), QPointF(4, 28));
  p.drawLine(QPointF(4, 28), QPointF(28, 28));
}

// An unknown name gives a null pixmap, which ButtonGlyph turns into an empty icon.
QPixmap DrawGlyph(const QString& name) {
  QPixmap pm = Canvas(kGlyphSize);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (name == "SAVE") {
    p.setPen(Ink(kInk, 1.6));
    p.setBrush(QColor(70, 110, 170));
    p.drawRoundedRect(QRectF(5, 5, 22, 22), 2, 2);
    p.setBrush(QColor(235, 240, 248));
    p.drawRect(QRectF(9, 5, 14, 8));
    p.setBrush(QColor(250, 250, 250));
    p.drawRect(QRectF(9, 17, 14, 10));
  } else if (name == "DELETE") {
    p.setPen(Ink(QColor(190, 40, 40), 3.0));
    p.drawLine(QPointF(8, 8), QPointF(24, 24));
    p.drawLine(QPointF(24, 8), QPointF(8, 24));
  } else if (name == "AUTOSCALE2") {
    DrawAxes(p);
    p.setPen(Ink(kAccent, 2.0));
    p.drawLine(QPointF(18, 6), QPointF(18, 24));
    QPainterPath up, down;
    up.moveTo(13, 11);
    up.lineTo(18, 5);
    up.lineTo(23, 11);
    down.moveTo(13, 19);
    down.lineTo(18, 25);
    down.lineTo(23, 19);
    p.drawPath(up);
    p.drawPath(down);
  } else if (name == "SINGLE") {
    DrawAxes(p);
    DrawCurve(p, kAccent, 0.0, 17);
  } else if (name == "MULTIPLE") {
    DrawAxes(p);
    DrawCurve(p, QColor(31, 119, 180), 0.0, 14);
    DrawCurve(p, QColor(255, 127, 14), 0.8, 18);
    DrawCurve(p, QColor(44, 160, 44), 1.6, 22);
  } else if (name == "ZOOM") {
    p.setPen(Ink(kInk, 2.4));
    p.setBrush(QColor(220, 235, 250));
    p.drawEllipse(QPointF(13, 13), 8, 8);
    p.setPen(Ink(kInk, 3.6));
    p.drawLine(QPointF(19, 19), QPointF(27, 27));
    p.setPen(Ink(kAccent, 2.0));
    p.drawLine(QPointF(9, 13), QPointF(17, 13));
    p.drawLine(QPointF(13, 9), QPointF(13, 17));
  } else if (name == "GOMMA") {  // an eraser
    p.translate(16, 16);
    p.rotate(-40);
    p.setPen(Ink(kInk, 1.4));
    p.setBrush(QColor(235, 120, 140));
    p.drawRoundedRect(QRectF(-11, -6, 12, 12), 2, 2);
    p.setBrush(QColor(240, 240, 245));
    p.drawRoundedRect(QRectF(1, -6, 10, 12), 2, 2);
  } else if (name == "RESET") {
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(Ink(kInk, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 7, 26, 18), 3, 3);
    // The text uses the frame's own rectangle, so "1:1" is centred inside the box.
    p.drawText(QRectF(3, 7, 26, 18), Qt::AlignCenter, "1:1");
  } else if (name == "COPY") {
    p.setPen(Ink(kInk, 1.5));
    p.setBrush(QColor(245, 247, 250));
    p.drawRoundedRect(QRectF(5, 4, 15, 19), 2, 2);
    p.setBrush(QColor(225, 235, 248));
    p.drawRoundedRect(QRectF(12, 10, 15, 19), 2, 2);
  } else {
    // The painter is ended before returning, so the pixmap is not still being painted on when it
    // leaves the function.
    p.end();
    return QPixmap();
  }
  p.end();
  return pm;
}

QPixmap DrawApplicationIcon(int size) {
  QPixmap pm = Canvas(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // The drawing is laid out in 64 units and scaled. For example, size 16 gives s = 0.25 and size
  // 256 gives s = 4.
  const double s = size / 64.0;
  p.scale(s, s);
  QLinearGradient bg(0, 0, 0, 64);
  bg.setColorAt(0, QColor(38, 52, 78));
  bg.setColorAt(1, QColor(18, 26, 42));
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  // A stack of scan lines with a spectrum across them: the image cube.
  for (int i = 0; i < 3; ++i) {
    // Three white sheets step 4 units down and to the right, with alpha 40, 70 and 100, so the
    // front sheet is the most opaque.
    p.setBrush(QColor(255, 255, 255, 40 + 30 * i));
    p.drawRect(QRectF(12 + 4 * i, 14 + 4 * i, 30, 24));
  }
  p.setBrush(SpectrumGradient(QPointF(20, 0), QPointF(50, 0)));
  p.drawRect(QRectF(20, 22, 30, 24));
  p.setPen(QPen(QColor(255, 255, 255), 2.5, Qt::SolidLine, Qt::RoundCap));
  QPainterPath curve;
  curve.moveTo(14, 52);
  curve.cubicTo(24, 30, 34, 58, 50, 36);
  p.drawPath(curve);
  p.end();
  return pm;
}

// registered stops RegisterCursors from building the cursors twice. cursors maps a cursor number
// to its QCursor.
struct CursorTable {
  bool registered = false;
  QHash<int, QCursor> cursors;
};

CursorTable& Cursors() {
  // One table is shared by RegisterCursors and SamplingCursor for the whole process, created on
  // first use.
  static CursorTable table;
  return table;
}

// A sampling cursor: the outline of the sampled square or circle of `extent` pixels around the hot spot, with a
// thin cross to aim. Drawn twice (white under black) so that it shows on any image.
QCursor MakeSamplingCursor(bool circle, int extent) {
  constexpr int kSize = 32;
  QPixmap pm = Canvas(kSize);
  QPainter p(&pm);
  const int c = kSize / 2;
  // For example, extent 5 gives half = 2, and the square drawn from c−3 with width 6 outlines
  // pixels c−3..c+3, just outside the five sampled pixels c−2..c+2. The circle's radius half+1 is
  // also 3.
  const int half = extent / 2;
  for (int pass = 0; pass < 2; ++pass) {
    const QColor colour = pass == 0 ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // The first pass draws 3 pixels wide in white, and the second draws 1 pixel wide in black on
    // top of it, leaving a white halo.
    p.setPen(QPen(colour, pass == 0 ? 3 : 1));
    p.setBrush(Qt::NoBrush);
    if (extent > 0) {
      if (circle)
        p.drawEllipse(QPoint(c, c), half + 1, half + 1);
      else
        p.drawRect(c - half - 1, c - half - 1, extent + 1, extent + 1);
    }
    // The cross arms start beyond the outline. With extent 9, gap = 7 and each arm runs from 7 to
    // 12 pixels out. With extent 17, gap = 11 and only a single pixel of arm is left. With extent
    // 0, gap is at least 3.
    const int gap = std::max(half + 3, 3);
    p.drawLine(c, c - 12, c, c - gap);
    p.drawLine(c, c + gap, c, c + 12);
    p.drawLine(c - 12, c, c - gap, c);
    p.drawLine(c + gap, c, c + 12, c);
  }
  p.end();
  // The hot spot is the canvas centre (16,16), where the outline is centred.
  return QCursor(pm, c, c);
}

}  // namespace

QIcon ApplicationIcon() {
  // The icon is built once on first call. Holding seven sizes lets Qt pick the nearest pixmap
  // instead of scaling one.
  static const QIcon icon = [] {
    QIcon i;
    for (int size : {16, 24, 32, 48, 64, 128, 256}) i.addPixmap(DrawApplicationIcon(size));
    return i;
  }();
  return icon;
}

QIcon ButtonGlyph(const QString& resourceName) {
  const QPixmap pm = DrawGlyph(resourceName);
  if (pm.isNull()) return QIcon();
  return QIcon(pm);
}

QPixmap SplashPicture(const QString& versionText) {
  constexpr int kWidth = 520, kHeight = 300;
  // The pixmap is not cleared because the gradient fill below covers every pixel.
  QPixmap pm(kWidth, kHeight);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient bg(0, 0, 0, kHeight);
  bg.setColorAt(0, QColor(34, 48, 74));
  bg.setColorAt(1, QColor(14, 20, 34));
  p.fillRect(pm.rect(), bg);
  // A 10-pixel spectrum band runs along the bottom edge, across the full width.
  p.fillRect(QRectF(0, kHeight - 10, kWidth, 10), SpectrumGradient(QPointF(0, 0), QPointF(kWidth, 0)));
  p.drawPixmap(36, 44, DrawApplicationIcon(96));

  QFont title = p.font();
  title.setPixelSize(44);
  title.setBold(true);
  p.setFont(title);
  p.setPen(QColor(245, 248, 252));
  p.drawText(QRect(150, 48, 340, 56), Qt::AlignLeft | Qt::AlignVCenter, "Orvalen");
  QFont sub = p.font();
  sub.setPixelSize(17);
  sub.setBold(false);
  p.setFont(sub);
  p.setPen(QColor(180, 195, 215));
  p.drawText(QRect(152, 104, 340, 26), Qt::AlignLeft | Qt::AlignVCenter, "Hyperspectral imaging workstation");
  QFont small = p.font();
  small.setPixelSize(13);
  p.setFont(small);
  p.setPen(QColor(150, 165, 185));
  p.drawText(QRect(36, 200, 450, 22), Qt::AlignLeft | Qt::AlignVCenter, "Version " + versionText);
  p.drawText(QRect(36, 222, 450, 22), Qt::AlignLeft | Qt::AlignVCenter, "Starting...");
  p.end();
  return pm;
}

void RegisterCursors() {
  CursorTable& table = Cursors();
  // Later calls return at once, so the cursors are built only once.
  if (table.registered) return;
  table.registered = true;
  struct Entry {
    int number;
    bool circle;
    int extent;
  };
  const Entry entries[] = {
      {kCursorQuad3, false, 3}, {kCursorQuad5, false, 5}, {kCursorQuad9, false, 9}, {kCursorQuad17, false, 17},
      {kCursorCirc3, true, 3},  {kCursorCirc5, true, 5},  {kCursorCirc9, true, 9},  {kCursorCirc17, true, 17},
      {kCursorQuad, false, 7},  {kCursorCirc, true, 7},
  };
  for (const Entry& e : entries) table.cursors.insert(e.number, MakeSamplingCursor(e.circle, e.extent));
}

QCursor SamplingCursor(int number) {
  const CursorTable& table = Cursors();
  const auto it = table.cursors.constFind(number);
  // An unknown number, or any number asked for before RegisterCursors has run, gives the standard
  // arrow.
  return it != table.cursors.constEnd() ? *it : QCursor(Qt::ArrowCursor);
}

}  // namespace orv::ui
