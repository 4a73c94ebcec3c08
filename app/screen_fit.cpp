#include "app/screen_fit.h"

#include <climits>

namespace {

bool covers_any(const QRect& outer, const std::vector<QRect>& taken) {
    for (const QRect& t : taken)
        if (t.intersects(outer)) return true;
    return false;
}

// The free place nearest to `place` where the window, frame included, lies
// on the area and covers none of `taken` (frames included). The nearest
// free place lies at the window's own coordinate or against an edge of the
// area or of a window taken, on each axis: those are the places tried.
QRect nearest_free(const QRect& place, const std::vector<QRect>& taken, const QRect& area, const QMargins& frame) {
    const QRect outer = place.marginsAdded(frame);
    std::vector<int> xs = {outer.left(), area.left(), area.right() + 1 - outer.width()};
    std::vector<int> ys = {outer.top(), area.top(), area.bottom() + 1 - outer.height()};
    for (const QRect& t : taken) {
        xs.push_back(t.right() + 1);
        xs.push_back(t.left() - outer.width());
        ys.push_back(t.bottom() + 1);
        ys.push_back(t.top() - outer.height());
    }
    QRect best = place;
    long long best_distance = LLONG_MAX;
    for (int x : xs)
        for (int y : ys) {
            QRect candidate(QPoint(x, y), outer.size());
            if (!area.contains(candidate) || covers_any(candidate, taken)) continue;
            long long dx = x - outer.left(), dy = y - outer.top();
            if (dx * dx + dy * dy >= best_distance) continue;
            best_distance = dx * dx + dy * dy;
            best = candidate.marginsRemoved(frame);
        }
    return best;
}

// The windows that reach past an edge of the room move back together, by
// what the farthest of them needs, so that they keep their arrangement (a
// column of windows beside the main window stays a column).
void move_back_together(std::vector<QRect>& windows, const QRect& room) {
    int left = 0, top = 0, right = 0, bottom = 0;
    for (const QRect& w : windows) {
        left = qMax(left, room.left() - w.left());
        top = qMax(top, room.top() - w.top());
        right = qMax(right, w.right() - room.right());
        bottom = qMax(bottom, w.bottom() - room.bottom());
    }
    for (QRect& w : windows) {
        int dx = w.right() > room.right() ? -right : w.left() < room.left() ? left : 0;
        int dy = w.bottom() > room.bottom() ? -bottom : w.top() < room.top() ? top : 0;
        w.translate(dx, dy);
    }
}

}  // namespace

QRect keep_on_screen(const QRect& place, const QRect& area, const QMargins& frame) {
    const QRect room = area.marginsRemoved(frame);
    const QSize size = place.size().boundedTo(room.size());
    int x = qBound(room.left(), place.left(), room.right() + 1 - size.width());
    int y = qBound(room.top(), place.top(), room.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

std::vector<QRect> fit_layout(const std::vector<QRect>& saved, const QRect& area, const QMargins& frame) {
    const size_t n = saved.size();
    const QRect room = area.marginsRemoved(frame);
    std::vector<QRect> fitted;
    for (const QRect& r : saved) fitted.push_back(QRect(r.topLeft(), r.size().boundedTo(room.size())));
    move_back_together(fitted, room);
    for (QRect& r : fitted) r = keep_on_screen(r, area, frame);
    // A window that now lies over another one it did not cover in the saved
    // layout.
    auto covers_anew = [&](size_t i, size_t j) {
        return fitted[i].marginsAdded(frame).intersects(fitted[j].marginsAdded(frame)) &&
               !saved[i].marginsAdded(frame).intersects(saved[j].marginsAdded(frame));
    };
    std::vector<bool> settled(n, true);
    for (size_t i = 0; i < n; i++)
        for (size_t j = 0; j < n; j++)
            if (j != i && fitted[i] != saved[i] && covers_anew(i, j)) settled[i] = false;
    // The moved windows that cover another anew, in the layout's order, go
    // where they cover none of the windows settled.
    for (size_t i = 0; i < n; i++) {
        if (settled[i]) continue;
        std::vector<QRect> taken;
        for (size_t j = 0; j < n; j++)
            if (j != i && settled[j] && !saved[i].marginsAdded(frame).intersects(saved[j].marginsAdded(frame)))
                taken.push_back(fitted[j].marginsAdded(frame));
        if (covers_any(fitted[i].marginsAdded(frame), taken)) fitted[i] = nearest_free(fitted[i], taken, area, frame);
        settled[i] = true;
    }
    return fitted;
}
