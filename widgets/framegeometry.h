#pragma once

#include <QRect>
#include <Qt>
#include <optional>

// Geometry rules of the frameless frame, free of any widget so that they can
// be checked against made-up screens and frames.

enum class ResizeZone { None, TopLeft, TopRight, BottomLeft, Top, Left, Right, Bottom };

struct ResizeEdges {
  bool top = false;
  bool left = false;
  bool right = false;
  bool bottom = false;
  bool any() const { return top || left || right || bottom; }
};

// The frame's minimum, 1280 x 840, or the screen's available size where that
// is smaller (a 1366 x 768 laptop): the content scrolls instead.
QSize frameMinimumSize(const QSize& availableScreenSize);

// The frame never grows past 1920 x 1080: on a larger screen the maximised
// frame is that size, centred. No value means "let the window system maximise".
std::optional<QRect> cappedMaximisedGeometry(const QRect& screenGeometry);

// The zone under a global position; border is the zone width (both ends count).
ResizeZone resizeZoneAt(const QRect& frameGeometry, const QPoint& globalPos, int border);
ResizeEdges resizeEdgesOf(ResizeZone zone);
Qt::CursorShape resizeCursorOf(ResizeZone zone);

// The geometry a drag of the given edges to globalPos asks for, starting from
// the geometry at the press; no value when the move is refused. desktopSize
// spans every screen.
std::optional<QRect> draggedGeometry(const QRect& pressGeometry, const ResizeEdges& edges,
                                     const QPoint& globalPos, const QSize& desktopSize);
