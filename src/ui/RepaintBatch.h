// Repaints asked for while a frame of animation is worked out, made at the frame's end
// in the same event: an animating picture is painted without a trip through the event loop.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

// While one of these lives (on the UI thread), a repaint asked for through Repaint is
// kept; the last one to end repaints at once when a single widget asked, and otherwise
// leaves the widgets to the event loop as update() does (one pass for all of them).
// Outside a batch, Repaint is update().
class CRepaintBatch {
public:
    CRepaintBatch();
    ~CRepaintBatch();
    CRepaintBatch(const CRepaintBatch&) = delete;
    CRepaintBatch& operator=(const CRepaintBatch&) = delete;

    static void Repaint(QWidget* widget);
    static bool Open() { return s_depth > 0; }

private:
    static inline int s_depth = 0;
    static QList<QPointer<QWidget>>& Pending();
};
