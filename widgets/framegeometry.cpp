/*
 * Pure calculations for sizing and resizing a frame without a border. A drag passes through them
 * in order: resizeZoneAt finds the zone under the pointer, resizeEdgesOf names the edges that
 * move, and draggedGeometry turns each pointer position into a rectangle or a refusal. No state is
 * kept between calls, so the caller holds the geometry from the press.
 */
#include "framegeometry.h"

namespace {
constexpr int maxFrameWidth = 1920;
constexpr int maxFrameHeight = 1080;
// A dragged top or left edge must stay this far from the desktop's far end.
constexpr int edgeReserve = 50;
} // namespace

std::optional<QRect> cappedMaximisedGeometry(const QRect& screen) {
  // Both sides must be larger: 2560 x 1440 at the origin gives a frame at 320, 180, while 2560 x
  // 1080 gives no value.
  if (screen.width() > maxFrameWidth && screen.height() > maxFrameHeight)
    return QRect(screen.x() + (screen.width() - maxFrameWidth) / 2,
                 screen.y() + (screen.height() - maxFrameHeight) / 2, maxFrameWidth, maxFrameHeight);
  return std::nullopt;
}

ResizeZone resizeZoneAt(const QRect& g, const QPoint& pos, int border) {
  const int px = pos.x(), py = pos.y();
  // With x 100 and border 5 the left zone is 100 to 105. The right and bottom zones end at x +
  // width and y + height, one pixel past the frame's last.
  const bool nearLeft = g.x() <= px && px <= g.x() + border;
  const bool nearRight = g.x() + g.width() - border <= px && px <= g.x() + g.width();
  const bool nearTop = g.y() <= py && py <= g.y() + border;
  const bool nearBottom = g.y() + g.height() - border <= py && py <= g.y() + g.height();

  // First match wins; the bottom-right corner deliberately falls to the right edge.
  if (nearLeft && nearTop)
    return ResizeZone::TopLeft;
  if (nearRight && nearTop)
    return ResizeZone::TopRight;
  if (nearLeft && nearBottom)
    return ResizeZone::BottomLeft;
  if (nearTop)
    return ResizeZone::Top;
  if (nearLeft)
    return ResizeZone::Left;
  if (nearRight)
    return ResizeZone::Right;
  if (nearBottom)
    return ResizeZone::Bottom;
  return ResizeZone::None;
}

// None leaves every flag false, which draggedGeometry answers with no value.
ResizeEdges resizeEdgesOf(ResizeZone zone) {
  ResizeEdges e;
  switch (zone) {
  case ResizeZone::TopLeft:
    e.top = e.left = true;
    break;
  case ResizeZone::TopRight:
    e.top = e.right = true;
    break;
  case ResizeZone::BottomLeft:
    e.bottom = e.left = true;
    break;
  case ResizeZone::Top:
    e.top = true;
    break;
  case ResizeZone::Left:
    e.left = true;
    break;
  case ResizeZone::Right:
    e.right = true;
    break;
  case ResizeZone::Bottom:
    e.bottom = true;
    break;
  case ResizeZone::None:
    break;
  }
  return e;
}

// SizeFDiag runs from top left to bottom right, SizeBDiag the other way, so the two corners on
// that other diagonal share it.
Qt::CursorShape resizeCursorOf(ResizeZone zone) {
  switch (zone) {
  case ResizeZone::TopLeft:
    return Qt::SizeFDiagCursor;
  case ResizeZone::TopRight:
  case ResizeZone::BottomLeft:
    return Qt::SizeBDiagCursor;
  case ResizeZone::Top:
  case ResizeZone::Bottom:
    return Qt::SizeVerCursor;
  case ResizeZone::Left:
  case ResizeZone::Right:
    return Qt::SizeHorCursor;
  case ResizeZone::None:
    break;
  }
  return Qt::ArrowCursor;
}

std::optional<QRect> draggedGeometry(const QRect& s, const ResizeEdges& e, const QPoint& pos,
                                     const QSize& desktop) {
  // Width and height count from the frame's left and top at the press: with s.x() 100 and the
  // pointer at 900, w is 800.
  const int px = pos.x(), py = pos.y();
  const int w = px - s.x();
  const int h = py - s.y();
  QRect r = s;

  // Corners are tested before single edges, because a corner sets two flags and a single-edge
  // branch would move only one side.
  if (e.top && e.right) {
    if (w < 1 || py < 1 || py >= desktop.height() - edgeReserve)
      return std::nullopt;
    r.setWidth(w);
    r.setTop(py);
  } else if (e.top && e.left) {
    if (py < 1 || px < 1)
      return std::nullopt;
    r.setTop(py);
    r.setLeft(px);
  } else if (e.bottom && e.left) {
    if (h < 1 || px < 1)
      return std::nullopt;
    r.setLeft(px);
    r.setHeight(h);
  } else if (e.top) {
    // On a desktop 1080 high, 1 to 1029 is accepted. setTop keeps the bottom edge in place: a
    // frame at y 100, 600 high, dragged to 50 becomes 650 high.
    if (py < 1 || py >= desktop.height() - edgeReserve)
      return std::nullopt;
    r.setTop(py);
  } else if (e.left) {
    if (px < 1 || px >= desktop.width() - edgeReserve)
      return std::nullopt;
    r.setLeft(px);
  } else if (e.right) {
    if (w < 1)
      return std::nullopt;
    r.setWidth(w);
  } else if (e.bottom) {
    if (h < 1)
      return std::nullopt;
    r.setHeight(h);
  } else {
    return std::nullopt;
  }
  return r;
}

QSize frameMinimumSize(const QSize& availableScreenSize) {
  const QSize minimum(1280, 840);
  // Each side is capped by itself: 1366 x 728 available gives 1280 x 728. A size with a negative
  // side is not valid and leaves the full minimum.
  return availableScreenSize.isValid() ? minimum.boundedTo(availableScreenSize) : minimum;
}
