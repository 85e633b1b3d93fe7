/*
 * Shows one row of the update list: ShowState writes an update row's state into child widgets
 * found by object name, and the getters read the same values back from those widgets, so the
 * widgets themselves hold the row's state. Each child is looked up on every call, and a child that
 * is not found is skipped. The row also paints an optional highlight border and turns a left
 * double click or a context menu into control events.
 */
#include "UpdateInfoListItemUI.h"

#include "ControlColors.h"
#include "ControlEvents.h"
#include "ControlUI.h"
#include "SkinResources.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>

namespace {

// Turns a 0xAARRGGBB word into a style-sheet colour with the alpha as a fraction to three
// decimals: 0x80FF0000 gives rgba(255, 0, 0, 0.502).
QString CssColour(std::uint32_t argb) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg((argb >> 16) & 0xFF)
        .arg((argb >> 8) & 0xFF)
        .arg(argb & 0xFF)
        .arg(((argb >> 24) & 0xFF) / 255.0, 0, 'f', 3);
}

} // namespace

CUpdateInfoListItemUI::CUpdateInfoListItemUI(QWidget* parent) : CListRowUI(parent) {
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(kRowHeight);
}

// Finds a descendant at any depth by object name; the result is null when no child of that type
// has the name.
template <typename T> T* CUpdateInfoListItemUI::Sub(const char* name) const {
    return findChild<T*>(QString::fromLatin1(name));
}

QCheckBox* CUpdateInfoListItemUI::CheckBox() const {
    return Sub<QCheckBox>("check_name_select");
}

bool CUpdateInfoListItemUI::IsChecked() const {
    const QCheckBox* box = CheckBox();
    return box != nullptr && box->isChecked();
}

void CUpdateInfoListItemUI::ShowState(const vpc::update::UpdateRowState& state) {
    if (QCheckBox* box = CheckBox()) {
        box->setText(QString::fromStdString(state.NameText()));
        {
            // showing the list's state is no click: the window's handler of a click copies
            // the ticks back, and would take the rows not yet shown as unticked
            const QSignalBlocker quiet(box);
            box->setChecked(state.IsChecked());
        }
        // The normal colour serves both the plain and the checked state, so ticking the box does
        // not change the text colour; the disabled colour applies while the box is disabled.
        box->setEnabled(state.CheckEnabled());
        const QString normal = CssColour(state.NormalColour());
        box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; } QCheckBox:checked { color: "
                                          "%1; } QCheckBox:disabled { color: %2; }")
                               .arg(normal, CssColour(state.DisabledColour())));
    }
    // texts that come from the update server are plain text, never markup
    if (QLabel* old = Sub<QLabel>("OldRev")) {
        old->setTextFormat(Qt::PlainText);
        old->setText(QString::fromStdString(state.OldVersionText()));
    }
    if (QLabel* newer = Sub<QLabel>("updateRev")) {
        newer->setTextFormat(Qt::PlainText);
        newer->setText(QString::fromStdString(state.GetNewVersionText()));
        newer->setVisible(state.NewVersionShown());
    }
    if (QLabel* status = Sub<QLabel>("update_status_text")) {
        const QString id = QString::fromStdString(state.StatusTextId());
        // An empty id clears the label instead of looking up a text for it.
        if (id.isEmpty())
            status->clear();
        else
            CControlUI(status).SetTextId(id);
    }
    if (QWidget* group = Sub<QWidget>("update_status_ing"))
        group->setVisible(state.ProgressShown());
    if (QLabel* progress = Sub<QLabel>("update_progress_value"))
        progress->setText(QString::fromStdString(state.ProgressText()));
    if (QWidget* done = Sub<QWidget>("update_status_ok"))
        done->setVisible(state.DoneShown());
    update();
}

QString CUpdateInfoListItemUI::OldVersionText() const {
    const QLabel* label = Sub<QLabel>("OldRev");
    return label ? label->text() : QString();
}

QString CUpdateInfoListItemUI::NewVersionText() const {
    const QLabel* label = Sub<QLabel>("updateRev");
    return label ? label->text() : QString();
}

bool CUpdateInfoListItemUI::NewVersionShown() const {
    const QLabel* label = Sub<QLabel>("updateRev");
    // isHidden reads the label's own hidden flag, so this reports what ShowState set even while
    // the row or list is not on screen, where isVisible would be false.
    return label != nullptr && !label->isHidden();
}

QString CUpdateInfoListItemUI::StatusTextId() const {
    const QLabel* label = Sub<QLabel>("update_status_text");
    return label ? label->property("textId").toString() : QString();
}

QString CUpdateInfoListItemUI::ProgressText() const {
    const QLabel* label = Sub<QLabel>("update_progress_value");
    return label ? label->text() : QString();
}

bool CUpdateInfoListItemUI::ProgressShown() const {
    const QWidget* group = Sub<QWidget>("update_status_ing");
    return group != nullptr && !group->isHidden();
}

bool CUpdateInfoListItemUI::DoneShown() const {
    const QWidget* done = Sub<QWidget>("update_status_ok");
    return done != nullptr && !done->isHidden();
}

void CUpdateInfoListItemUI::paintEvent(QPaintEvent* event) {
    if (ShowsHotBorder()) {
        QPainter painter(this);
        const QWidget* list = parentWidget();
        painter.setPen(
            QPen(ControlColor(list ? list : this, "hotbordercolor", ThemeColor::Accent), 1));
        painter.setBrush(Qt::NoBrush);
        // Shrinking by one pixel keeps the one-pixel pen's right and bottom edges inside the
        // widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    CListRowUI::paintEvent(event);
}

void CUpdateInfoListItemUI::mouseDoubleClickEvent(QMouseEvent* event) {
    // A left double click activates the item and is not passed on; other buttons get the base
    // row's handling.
    if (event->button() == Qt::LeftButton) {
        RaiseControlEvent(this, DuiEvent::ItemActivate);
        event->accept();
        return;
    }
    CListRowUI::mouseDoubleClickEvent(event);
}

void CUpdateInfoListItemUI::contextMenuEvent(QContextMenuEvent* event) {
    // The cursor position in screen coordinates goes with the menu event, x in the first parameter
    // and y in the second.
    RaiseControlEvent(this, DuiEvent::Menu, static_cast<WPARAM>(event->globalPos().x()),
                      event->globalPos().y());
    event->accept();
}
