// Draws every picture under resources/images/ (and the desktop icon) in the
// program's dark scheme with the accent colour. Run by make-artwork.sh; the
// outputs are committed, so the build never runs it.
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>
#include <functional>

namespace {

// Renders a set of small button pictures, two backgrounds, a badge, a logo and an icon with
// QPainter, without showing a window. Each recipe takes a painter already scaled to a 100 by 100
// grid, and many take the colour as well, so one shape serves for rest, hover and pressed. main
// loads the font, sets the output directory and then passes the recipes one by one to save, which
// makes the canvas, runs the recipe and writes the file. The logo alone is written as SVG text.
// Failures are collected, so one bad file does not stop the rest.
const QColor accent(0x15, 0xcf, 0xbb);
const QColor accentDark(0x0e, 0x8f, 0x81);
const QColor white(0xff, 0xff, 0xff);
const QColor grey(0x77, 0x77, 0x77);
const QColor darkest(0x10, 0x10, 0x10);
const QColor panel(0x20, 0x20, 0x20);
const QColor panelDark(0x15, 0x15, 0x15);

// This and family are set by main before the first picture: save builds its paths from outDir, and
// letteringFont reads family.
QString outDir;
QString family = QStringLiteral("Kumbh Sans");

using Painter = std::function<void(QPainter&, double s)>;

// Pictures are drawn on a unit grid of 100 so that one recipe serves any size.
bool save(const QString& name, int w, int h, const Painter& draw, bool opaque = false) {
  // Only canvases that are filled completely ask for the opaque format; the others keep an alpha
  // channel so that the corners around a plate stay see-through.
  QImage img(w, h, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
  img.fill(opaque ? panel : Qt::transparent);
  {
    // The inner block ends the painter before the image is written; an image should not be saved
    // while a painter is still active on it.
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The two axes scale separately, so a canvas that is not square stretches the grid: at 1280 by
    // 720 a unit is 12.8 pixels wide but 7.2 high. Recipes for such sizes have to allow for it.
    p.scale(w / 100.0, h / 100.0);
    draw(p, 100.0);
  }
  const QString path = outDir + QLatin1Char('/') + name;
  // With no format given, Qt takes it from the file name's suffix. JPEG gets quality 90; -1 leaves
  // the default for PNG.
  if (!img.save(path, nullptr, name.endsWith(QLatin1String(".jpg")) ? 90 : -1)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// The width is in grid units and scales with the picture: 11 units come to about 4 pixels on a 36
// pixel button. Round caps reach half the width beyond the end points, so lines must stay that far
// from the edge.
QPen strokePen(const QColor& c, double width) {
  return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The pixel size counts in the painter's units, not in device pixels, and is rounded because Qt
// takes whole numbers only.
QFont letteringFont(double pixelSize) {
  QFont f(family);
  f.setBold(true);
  f.setPixelSize(qRound(pixelSize));
  return f;
}

// Plain lettering centred in r, scaled down to fit it.
void letter(QPainter& p, const QRectF& r, const QString& text, const QColor& c, double size,
            double spacing = 0) {
  // Callers pass a size far larger than the box and let the scaling below shrink it; the spacing
  // shrinks by the same factor, so it should be chosen in proportion to size.
  QFont f = letteringFont(size);
  f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  QPainterPath path;
  path.addText(0, 0, f, text);
  const QRectF b = path.boundingRect();
  // The tightest limit wins and 1.0 prevents enlarging: an outline of 400 by 100 in a box of 70 by
  // 14 gives min(1, 0.175, 0.14) = 0.14, so it is drawn 56 by 14.
  const double k = std::min({1.0, r.width() / b.width(), r.height() / b.height()});
  p.save();
  // Transforms apply to the path in reverse order: its centre moves to the origin, it is scaled
  // there, then it moves to the centre of r. Using the outline's bounds centres the visible glyphs
  // rather than the font's line box.
  p.translate(r.center());
  p.scale(k, k);
  p.translate(-b.center());
  p.fillPath(path, c);
  p.restore();
}

// --- title bar buttons: drawn light on the teal bar -------------------------

void cross(QPainter& p, const QColor& c) {
  p.setPen(strokePen(c, 11));
  p.drawLine(QPointF(24, 24), QPointF(76, 76));
  p.drawLine(QPointF(76, 24), QPointF(24, 76));
}

void minimiseBar(QPainter& p, const QColor& c) {
  p.setPen(strokePen(c, 11));
  p.drawLine(QPointF(22, 72), QPointF(78, 72));
}

void square(QPainter& p, const QColor& c) {
  p.setPen(strokePen(c, 9));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(20, 20, 60, 60), 6, 6);
}

void twoSquares(QPainter& p, const QColor& c) {
  p.setPen(strokePen(c, 8));
  p.setBrush(Qt::NoBrush);
  // Only the part of the rear square that shows is drawn. Nothing is filled here, so a complete
  // square would be seen through the front one; the two loose ends stop at the front square's
  // outline.
  QPainterPath back;
  back.moveTo(36, 30);
  back.lineTo(36, 18);
  back.lineTo(82, 18);
  back.lineTo(82, 64);
  back.lineTo(70, 64);
  p.drawPath(back);
  p.drawRoundedRect(QRectF(18, 36, 48, 46), 5, 5);
}

// --- panel buttons: grey at rest, teal when hovered -------------------------

void roundPlate(QPainter& p, const QColor& c) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(QRectF(2, 2, 96, 96));
}

void refresh(QPainter& p, const QColor& c) {
  roundPlate(p, c);
  p.setPen(strokePen(white, 9));
  p.setBrush(Qt::NoBrush);
  // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: the arc
  // starts at 60 degrees and runs 280, leaving a gap of 80 on the right. The start lies near (62,
  // 29), which the arrow head covers.
  p.drawArc(QRectF(26, 26, 48, 48), 60 * 16, 280 * 16);
  // arrow head at the arc's start (upper right)
  QPainterPath head;
  head.moveTo(54, 14);
  head.lineTo(72, 29);
  head.lineTo(50, 36);
  head.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(white);
  p.drawPath(head);
}

void folderOpen(QPainter& p, const QColor& c) {
  roundPlate(p, c);
  p.setPen(strokePen(white, 6));
  p.setBrush(Qt::NoBrush);
  QPainterPath back;
  back.moveTo(26, 70);
  back.lineTo(26, 32);
  back.lineTo(42, 32);
  back.lineTo(48, 38);
  back.lineTo(70, 38);
  back.lineTo(70, 46);
  p.drawPath(back);
  QPainterPath front;
  front.moveTo(26, 70);
  front.lineTo(36, 48);
  front.lineTo(78, 48);
  front.lineTo(68, 70);
  front.closeSubpath();
  // The pen stays on, so the filled front flap also gets a white outline 3 units outside its path,
  // with rounded corners; it is drawn last, over the lower end of the back.
  p.setBrush(white);
  p.drawPath(front);
}

void saveFile(QPainter& p, const QColor& c) {
  roundPlate(p, c);
  p.setPen(strokePen(white, 7));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(50, 24), QPointF(50, 58));
  QPainterPath arrow;
  arrow.moveTo(36, 46);
  arrow.lineTo(50, 60);
  arrow.lineTo(64, 46);
  p.drawPath(arrow);
  QPainterPath tray;
  tray.moveTo(28, 60);
  tray.lineTo(28, 74);
  tray.lineTo(72, 74);
  tray.lineTo(72, 60);
  p.drawPath(tray);
}

// Four corner arrows pointing out (enlarge) or in (reduce).
void cornerArrows(QPainter& p, const QColor& c, bool outwards) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawRoundedRect(QRectF(4, 4, 92, 92), 14, 14);
  p.setPen(strokePen(white, 8));
  p.setBrush(Qt::NoBrush);
  const double a = 22, b = 42; // corner point and inner elbow
  // The arrow is defined once, for the upper left corner, and turned about the centre (50, 50) for
  // the others: after 90 degrees the corner point (22, 22) lies at (78, 22). The save and restore
  // around each turn keep the rotations from adding up.
  for (int quadrant = 0; quadrant < 4; ++quadrant) {
    p.save();
    p.translate(50, 50);
    p.rotate(90 * quadrant);
    p.translate(-50, -50);
    QPainterPath hook;
    if (outwards) {
      hook.moveTo(a, a + 16);
      hook.lineTo(a, a);
      hook.lineTo(a + 16, a);
      p.drawPath(hook);
      p.drawLine(QPointF(a, a), QPointF(b, b));
    } else {
      // Pointing inwards, the hook sits at the inner end of the shaft. With b at 42 and a pen of
      // 8, opposite tips end at 46 and 54, so 8 units stay free between them; a larger b closes
      // that gap.
      hook.moveTo(b - 16, b);
      hook.lineTo(b, b);
      hook.lineTo(b, b - 16);
      p.drawPath(hook);
      p.drawLine(QPointF(a, a), QPointF(b, b));
    }
    p.restore();
  }
}

// Chart mode toggles: teal plate when on, dark plate with grey line when off.
void graphToggle(QPainter& p, bool on, bool smooth) {
  p.setPen(on ? Qt::NoPen : QPen(grey, 3));
  p.setBrush(on ? accent : panelDark);
  p.drawRoundedRect(QRectF(3, 3, 94, 94), 18, 18);
  p.setPen(strokePen(on ? white : grey, 8));
  p.setBrush(Qt::NoBrush);
  QPainterPath line;
  if (smooth) {
    line.moveTo(18, 66);
    // The two curves meet at (56, 48), and the control points on either side, (50, 10) and (62,
    // 80), lie in nearly the same direction, so no kink shows.
    line.cubicTo(34, 10, 50, 10, 56, 48);
    line.cubicTo(62, 80, 74, 76, 84, 34);
  } else {
    line.moveTo(16, 66);
    line.lineTo(30, 38);
    line.lineTo(42, 58);
    line.lineTo(54, 24);
    line.lineTo(66, 70);
    line.lineTo(84, 32);
  }
  p.drawPath(line);
}

void checkBox(QPainter& p, bool checked) {
  if (checked) {
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 18, 18);
    p.setPen(strokePen(white, 14));
    QPainterPath tick;
    tick.moveTo(24, 52);
    tick.lineTo(42, 70);
    tick.lineTo(76, 32);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
  } else {
    // The outline is centred on the rectangle's edge, so the 10 unit pen covers 2 to 98; the
    // rectangle is inset to 7 to keep it inside the canvas.
    p.setPen(QPen(grey, 10));
    p.setBrush(panelDark);
    p.drawRoundedRect(QRectF(7, 7, 86, 86), 16, 16);
  }
}

void arrowDown(QPainter& p) {
  p.setPen(strokePen(white, 12));
  p.setBrush(Qt::NoBrush);
  QPainterPath chevron;
  chevron.moveTo(28, 40);
  chevron.lineTo(50, 62);
  chevron.lineTo(72, 40);
  p.drawPath(chevron);
}

// Three rising bars in a ring: the product mark.
void mark(QPainter& p, const QRectF& r, const QColor& ring, const QColor& bars) {
  p.save();
  // Maps a grid of its own onto r, so the numbers below are again out of 100. r has to be square
  // on a square canvas, or the ring turns oval; the restore at the end gives the caller its grid
  // back.
  p.translate(r.topLeft());
  p.scale(r.width() / 100.0, r.height() / 100.0);
  p.setPen(QPen(ring, 8));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(QRectF(6, 6, 88, 88));
  p.setPen(Qt::NoPen);
  p.setBrush(bars);
  // The three bars share a base line at 74 (52 + 22, 40 + 34, 27 + 47) and stand 5.5 apart,
  // centred on 50; a change of height needs the matching change of top.
  p.drawRoundedRect(QRectF(28, 52, 11, 22), 3, 3);
  p.drawRoundedRect(QRectF(44.5, 40, 11, 34), 3, 3);
  p.drawRoundedRect(QRectF(61, 27, 11, 47), 3, 3);
  p.restore();
}

void splash(QPainter& p) {
  // The centre lies above the middle, behind the mark. Beyond the radius of 70 the last colour
  // continues, so the far lower corners, about 77 away, are plain darkest.
  QRadialGradient glow(QPointF(50, 42), 70);
  glow.setColorAt(0, QColor(0x1f, 0x26, 0x26));
  glow.setColorAt(1, darkest);
  p.fillRect(QRectF(0, 0, 100, 100), glow);
  mark(p, QRectF(34, 20, 32, 32), accent, white);
  letter(p, QRectF(15, 58, 70, 14), QStringLiteral("TAVO"), white, 140, 12);
  letter(p, QRectF(20, 75, 60, 4), QStringLiteral("NDI RECEIVE TEST"), accent, 40, 6);
  p.setPen(QPen(accent, 0.5));
  p.drawLine(QPointF(38, 84), QPointF(62, 84));
  letter(p, QRectF(30, 88, 40, 2.6), QStringLiteral("KORVANE"), grey, 30, 6);
}

void noSource(QPainter& p) {
  p.fillRect(QRectF(0, 0, 100, 100), panel);
  p.save();
  // Moved before the scaling, so the position is in plain grid units and the outline below can be
  // given around (0, 0).
  p.translate(50, 44);
  p.scale(9.0 / 16, 1); // undo the 16:9 stretch so the picture keeps its shape
  // a monitor outline with a slash
  p.setPen(strokePen(QColor(0x3a, 0x3a, 0x3a), 2.2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(-18, -14, 36, 24), 2, 2);
  p.drawLine(QPointF(-8, 16), QPointF(8, 16));
  p.setPen(strokePen(accentDark, 2.2));
  p.drawLine(QPointF(-12, 6), QPointF(12, -10));
  p.restore();
  p.save();
  // With the stretch undone, x runs to 100 * 16 / 9, about 178, across the full canvas. The
  // lettering box takes that whole width, so its centre at 88.9 falls on grid position 50.
  p.scale(9.0 / 16, 1);
  letter(p, QRectF(0, 64, 100 * 16 / 9.0, 5), QStringLiteral("NO SOURCE SELECTED"), QColor(0x55, 0x55, 0x55),
         60, 4);
  p.restore();
}

// The mark is written out by hand here in the SVG's own units and does not come from mark(), so a
// change of its design has to be made in both places. The lettering stays text and depends on the
// fonts of whoever displays it.
bool writeLogoSvg(const QString& path) {
  // Lettering of our own; family falls back when Kumbh Sans is not loaded.
  const char* svg = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="50" viewBox="0 0 200 50">
  <g fill="none" stroke="#ffffff" stroke-width="3.2">
    <circle cx="25" cy="25" r="19"/>
  </g>
  <g fill="#ffffff">
    <rect x="16" y="27" width="5" height="10" rx="1.4"/>
    <rect x="22.5" y="21" width="5" height="16" rx="1.4"/>
    <rect x="29" y="14.5" width="5" height="22.5" rx="1.4"/>
    <text x="54" y="34" font-family="Kumbh Sans, DejaVu Sans, sans-serif" font-weight="bold" font-size="27" letter-spacing="3">TAVO</text>
    <text x="136" y="33.5" font-family="Kumbh Sans, DejaVu Sans, sans-serif" font-weight="bold" font-size="9" letter-spacing="1.5" fill="#101010">KORVANE</text>
  </g>
</svg>
)";
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return false;
  f.write(svg);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  // Has to come before the application object, which picks its platform plugin when constructed;
  // offscreen lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Checked after the application is constructed, since Qt removes the options it recognises from
  // argc and argv. Exit code 2 means that nothing was drawn.
  if (argc < 3) {
    std::fprintf(stderr, "usage: drawartwork FONT.ttf OUTDIR\n");
    return 2;
  }
  const int id = QFontDatabase::addApplicationFont(QString::fromLocal8Bit(argv[1]));
  if (id < 0) {
    std::fprintf(stderr, "cannot load %s\n", argv[1]);
    return 2;
  }
  // The font file's own first family name is used, whatever the file is called; should the list be
  // empty, the preset name stays.
  family = QFontDatabase::applicationFontFamilies(id).value(0, family);
  outDir = QString::fromLocal8Bit(argv[2]);
  QDir().mkpath(outDir);

  // Results are joined with &=, which, unlike &&, still calls save after an earlier failure: every
  // picture is attempted and each failed save reports its path.
  bool ok = true;
  // Writes base.png in the rest colour and base-hover.png in the hover colour from the same
  // recipe. Capturing by reference is fine because save runs the recipe before it returns.
  auto both = [&](const QString& base, int size, const std::function<void(QPainter&, const QColor&)>& draw,
                  const QColor& rest, const QColor& hover) {
    ok &= save(base + QStringLiteral(".png"), size, size, [&](QPainter& p, double) { draw(p, rest); });
    ok &= save(base + QStringLiteral("-hover.png"), size, size, [&](QPainter& p, double) { draw(p, hover); });
  };

  // Title bar (teal): white at rest, near-black when hovered, grey when pressed.
  const int bar = 36;
  both(QStringLiteral("quit-tavo"), bar, cross, white, darkest);
  ok &= save(QStringLiteral("quit-tavo-gray.png"), bar, bar, [](QPainter& p, double) { cross(p, grey); });
  both(QStringLiteral("minimiseB"), bar, minimiseBar, white, darkest);
  ok &= save(QStringLiteral("minimise.png"), bar, bar, [](QPainter& p, double) { minimiseBar(p, grey); });
  both(QStringLiteral("restore-window"), bar, twoSquares, white, darkest);
  both(QStringLiteral("smaller-window"), bar, square, white, darkest);

  // Panel buttons.
  both(QStringLiteral("refresh"), 40, refresh, grey, accent);
  // Saved one by one because the resting picture ends in -off, which the naming in both does not
  // produce.
  ok &=
      save(QStringLiteral("revision-mode-off.png"), 40, 40, [](QPainter& p, double) { folderOpen(p, grey); });
  ok &= save(QStringLiteral("revision-mode-hover.png"), 40, 40,
             [](QPainter& p, double) { folderOpen(p, accent); });
  both(QStringLiteral("save-tavo-file"), 40, saveFile, grey, accent);
  both(
      QStringLiteral("enlarge-table"), 28, [](QPainter& p, const QColor& c) { cornerArrows(p, c, true); },
      grey, accent);
  both(
      QStringLiteral("reduce-table"), 28, [](QPainter& p, const QColor& c) { cornerArrows(p, c, false); },
      grey, accent);

  for (bool on : {true, false}) {
    const QString suffix = on ? QStringLiteral("ON.png") : QStringLiteral("OFF.png");
    ok &= save(QStringLiteral("smooth-graph-") + suffix, 37, 37,
               [on](QPainter& p, double) { graphToggle(p, on, true); });
    ok &= save(QStringLiteral("raw-graph-") + suffix, 37, 37,
               [on](QPainter& p, double) { graphToggle(p, on, false); });
  }

  ok &= save(QStringLiteral("selected.png"), 24, 24, [](QPainter& p, double) { checkBox(p, true); });
  ok &= save(QStringLiteral("unselected.png"), 24, 24, [](QPainter& p, double) { checkBox(p, false); });
  ok &= save(QStringLiteral("arrow-down.png"), 25, 25, [](QPainter& p, double) { arrowDown(p); });

  // Our own plain lettering for the NDI badge on the title bar.
  ok &= save(QStringLiteral("NDI-logo.png"), 120, 48, [](QPainter& p, double) {
    p.setPen(QPen(white, 3));
    p.setBrush(Qt::NoBrush);
    // The radii differ to offset the stretch of 120 by 48: 14 * 1.2 and 34 * 0.48 both come to
    // about 16 to 17 pixels, so the corners look round.
    p.drawRoundedRect(QRectF(3, 6, 94, 88), 14, 34);
    letter(p, QRectF(14, 22, 72, 56), QStringLiteral("NDI"), white, 200, 8);
  });

  ok &= save(
      QStringLiteral("Tavo_splash-screen.png"), 1000, 1000, [](QPainter& p, double) { splash(p); }, true);
  ok &= save(
      QStringLiteral("no-source-background.jpg"), 1280, 720, [](QPainter& p, double) { noSource(p); }, true);
  ok &= writeLogoSvg(outDir + QStringLiteral("/Korvane-TAVO-new-logo.svg"));

  // The desktop icon: the mark on a teal tile.
  ok &= save(QStringLiteral("../icons/tavo.png"), 256, 256, [](QPainter& p, double) {
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawRoundedRect(QRectF(4, 4, 92, 92), 20, 20);
    mark(p, QRectF(14, 14, 72, 72), white, darkest);
  });
  // Exit code 1 tells the calling script that at least one output failed, though the others may
  // have been written.
  return ok ? 0 : 1;
}
