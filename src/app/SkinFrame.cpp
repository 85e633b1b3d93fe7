/*
 * A popup skin picker. Open builds it from a layout, places it just below the anchor widget with
 * their right edges lined up, and shows it; the frame deletes itself when closed. Clicks switch
 * between the image and colour tabs or broadcast a skin change through CSkinChangeNotifier. A
 * preset image is also written to the skin settings file, while a custom file or a colour is only
 * broadcast. Reset broadcasts the default image and rewrites the file.
 */
#include "SkinFrame.h"

#include "SkinSettings.h"

#include <QFileDialog>
#include <QStackedWidget>

namespace {

// The default chooser offers PNG files or any file. A cancelled dialog returns an empty name,
// which Notify skips.
QString DefaultChooser(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(),
                                        QStringLiteral("(*.png) (*.png);;(*.*) (*)"));
}

} // namespace

CSkinFrame::CSkinFrame(QWidget* owner, QWidget* anchor)
    : m_anchor(anchor), m_chooseImage(DefaultChooser) {
    Q_UNUSED(owner);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
}

CSkinFrame* CSkinFrame::Open(QWidget* owner, QWidget* anchor) {
    auto* frame = new CSkinFrame(owner, anchor); // deletes itself on close
    frame->Create(nullptr, QStringLiteral("main_tip_skin"), 0, 0, 300, 236);
    if (anchor) {
        const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
        frame->move(PlacementFor(anchorRect, frame->size()));
    }
    frame->show();
    return frame;
}

QPoint CSkinFrame::PlacementFor(const QRect& anchorOnScreen, const QSize& size) {
    // QRect's right() and bottom() are one pixel short of the edge. For an anchor at left 500,
    // width 100 (right 599) and top 40, height 30 (bottom 69), a 300-wide frame goes to (600 -
    // 300, 70) = (300, 70).
    return {anchorOnScreen.right() + 1 - size.width(), anchorOnScreen.bottom() + 1};
}

void CSkinFrame::InitWindow() {
    // The popup always opens on the image tab.
    if (auto* tabs = PaintManager().FindControlAs<QStackedWidget>("skin_tab")) {
        tabs->setCurrentIndex(0);
    }
}

void CSkinFrame::Notify(TNotifyUI& msg) {
    // Only clicks that have a sender are handled; other notifications are dropped, not passed to a
    // base class.
    if (msg.sType != DuiEvent::Click || !msg.pSender) {
        return;
    }
    const QString name = ControlName(msg.pSender);
    const CControlUI sender(msg.pSender);
    auto* tabs = PaintManager().FindControlAs<QStackedWidget>("skin_tab");
    if (name.compare("skin_image_btn", Qt::CaseInsensitive) == 0) {
        // A preset button carries its image path as user data, and that choice is remembered in
        // the settings file.
        ChooseImage(sender.GetUserData(), true);
    } else if (name.compare("skin_color_btn", Qt::CaseInsensitive) == 0) {
        // The colour comes from the clicked button's background and is broadcast without being
        // saved here.
        CSkinChangeNotifier::Instance().Broadcast({true, sender.GetBkColor(), {}});
    } else if (name.compare("skin_color", Qt::CaseInsensitive) == 0) {
        if (tabs) {
            tabs->setCurrentIndex(1);
        }
    } else if (name.compare("skin_image", Qt::CaseInsensitive) == 0) {
        if (tabs) {
            tabs->setCurrentIndex(0);
        }
    } else if (name.compare("skin_reset", Qt::CaseInsensitive) == 0) {
        // The default image is broadcast first; a failure to rewrite the file is only logged.
        CSkinChangeNotifier::Instance().Broadcast({false, 0, vpc::data::kDefaultSkinImage});
        if (!vpc::data::ResetSkinImage(vpc::data::GetSkinFilePath())) {
            qWarning("Cannot write the skin settings file");
        }
    } else if (name.compare("skin_Custom", Qt::CaseInsensitive) == 0) {
        const QString file = m_chooseImage ? m_chooseImage(this) : QString();
        if (!file.isEmpty()) {
            // A custom file is broadcast but not written to the settings file.
            ChooseImage(file, false);
        }
    }
}

void CSkinFrame::ChooseImage(const QString& image, bool remember) {
    if (image.isEmpty()) {
        return;
    }
    CSkinChangeNotifier::Instance().Broadcast({false, 0, image});
    if (remember &&
        !vpc::data::WriteSkinImage(vpc::data::GetSkinFilePath(), true, image.toStdString())) {
        qWarning("Cannot write the skin settings file");
    }
}

void CSkinFrame::OnFinalMessage() {}
