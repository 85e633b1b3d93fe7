// Repaints kept for the end of an animation frame: made in the same event for one
// widget, left to the event loop for several, and plain updates outside a frame.
#include "RepaintBatch.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Counts paint events, so a test can tell a repaint made at once from one left to the event loop.
class PaintCounter : public QWidget {
public:
    using QWidget::QWidget;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

class RepaintBatchTest : public ::testing::Test {
protected:
    // The window is shown and exposed, and pending events are processed before the counts are
    // zeroed, so only the paints the test causes are counted.
    void SetUp() override {
        window.resize(200, 100);
        first->setGeometry(0, 0, 90, 90);
        second->setGeometry(100, 0, 90, 90);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QCoreApplication::processEvents();
        first->paints = 0;
        second->paints = 0;
    }

    QWidget window;
    PaintCounter* first = new PaintCounter(&window); // owned by the window
    PaintCounter* second = new PaintCounter(&window);
};

// With nested batches, two requests for one widget give a single paint. It is made synchronously
// when the outer batch ends, not the inner one.
TEST_F(RepaintBatchTest, OneWidgetIsPaintedWhenTheOutermostBatchEndsAndNothingIsLeftPosted) {
    {
        const CRepaintBatch frame;
        {
            const CRepaintBatch inner;
            CRepaintBatch::Repaint(first);
            CRepaintBatch::Repaint(first);
        }
        EXPECT_TRUE(CRepaintBatch::Open());
        EXPECT_EQ(first->paints, 0);
    }
    EXPECT_FALSE(CRepaintBatch::Open());
    EXPECT_EQ(first->paints, 1); // before any event was processed
    EXPECT_EQ(second->paints, 0);
    // Processing events afterwards adds no paint, so no update was posted as well.
    QCoreApplication::processEvents();
    EXPECT_EQ(first->paints, 1);
}

// With two widgets in one batch, neither is painted when it ends; both are painted once the event
// loop runs.
TEST_F(RepaintBatchTest, SeveralWidgetsAreLeftToTheEventLoopAndOutsideABatchItIsAnUpdate) {
    {
        const CRepaintBatch frame;
        CRepaintBatch::Repaint(first);
        CRepaintBatch::Repaint(second);
    }
    EXPECT_EQ(first->paints, 0);
    EXPECT_EQ(second->paints, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(first->paints, 1);
    EXPECT_EQ(second->paints, 1);

    // Outside any batch, Repaint only schedules an update.
    CRepaintBatch::Repaint(second);
    EXPECT_EQ(second->paints, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(second->paints, 2);
    EXPECT_EQ(first->paints, 1);
}

// A widget deleted inside the batch is dropped, and no other widget is painted in its place.
TEST_F(RepaintBatchTest, AWidgetGoneBeforeTheBatchEndsIsSkipped) {
    {
        const CRepaintBatch frame;
        CRepaintBatch::Repaint(first);
        delete first;
        first = nullptr;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(second->paints, 0);
}

} // namespace
