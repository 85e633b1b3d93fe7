#include "RepaintBatch.h"

#include <utility>

CRepaintBatch::CRepaintBatch() {
    ++s_depth;
}

CRepaintBatch::~CRepaintBatch() {
    if (--s_depth > 0) {
        return;
    }
    // Taken first: a paint may open a batch of its own.
    const QList<QPointer<QWidget>> widgets = std::exchange(Pending(), {});
    if (widgets.size() == 1) {
        if (QWidget* widget = widgets.front().data()) {
            widget->repaint();
        }
        return;
    }
    // Repainted one by one, each would be put on screen on its own.
    for (const QPointer<QWidget>& widget : widgets) {
        if (widget) {
            widget->update();
        }
    }
}

void CRepaintBatch::Repaint(QWidget* widget) {
    if (s_depth == 0) {
        widget->update();
        return;
    }
    QList<QPointer<QWidget>>& pending = Pending();
    for (const QPointer<QWidget>& asked : std::as_const(pending)) {
        if (asked.data() == widget) {
            return;
        }
    }
    pending.append(widget);
}

QList<QPointer<QWidget>>& CRepaintBatch::Pending() {
    static QList<QPointer<QWidget>> pending;
    return pending;
}
