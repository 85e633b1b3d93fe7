/*
 * Gives CControlUI one set of control operations over Qt widgets of different classes. Each method
 * checks the wrapped widget's class and uses that class's own accessor, falling back to dynamic
 * properties such as "text", "value" and "bkcolor" for widgets without one. Setters run under a
 * SilentScope where the change must not notify; Selected and SelectItem show it as their no-notify
 * path. ControlName supplies the name used to find controls: a non-empty "name" property wins over
 * objectName.
 */
#include "ControlUI.h"

#include "SilentScope.h"
#include "SkinResources.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSlider>
#include <QVariant>

namespace {

QColor ColorFromArgb(std::uint32_t argb) {
    // The input is read as 0xAARRGGBB; for example, 0xFF0000FF is opaque blue.
    return QColor::fromRgba(argb);
}

} // namespace

QString ControlName(const QWidget* widget) {
    if (!widget) {
        return {};
    }
    // Finders ask every widget of a tree for its name: the list of properties set at
    // run time is looked at first, since asking for one by name searches every
    // property of the widget's classes before it.
    if (widget->dynamicPropertyNames().contains(QByteArrayLiteral("name"))) {
        const QString name = widget->property("name").toString();
        if (!name.isEmpty()) {
            return name;
        }
    }
    // A missing or empty "name" property both fall back to objectName.
    return widget->objectName();
}

QString CControlUI::GetName() const {
    return ControlName(m_widget);
}

QString CControlUI::GetText() const {
    QWidget* w = m_widget;
    if (!w) {
        return {};
    }
    // Classes are tried in a fixed order, and for a combo the current item's text is returned. Any
    // other class answers through its "text" property, which is empty when it is unset.
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        return edit->text();
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        return plain->toPlainText();
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText();
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return group->title();
    }
    return w->property("text").toString();
}

void CControlUI::SetText(const QString& text) {
    QWidget* w = m_widget;
    if (!w) {
        return;
    }
    const SilentScope silent;
    // Literal text clears textId, so the control stops counting as translated. SetTextId therefore
    // sets textId after calling here; in the other order the id would be wiped.
    w->setProperty("textId", QVariant());
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        plain->setPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // A non-editable combo ignores the text, and its items are left unchanged.
        if (combo->isEditable()) {
            combo->setEditText(text);
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    } else {
        // Other widgets keep the text as a property and are repainted so that they can draw it.
        w->setProperty("text", text);
        w->update();
    }
}

void CControlUI::SetTextId(const QString& textId) {
    if (!m_widget) {
        return;
    }
    SetText(CSkinResources::Instance().Translate(textId));
    m_widget->setProperty("textId", textId);
}

bool CControlUI::IsVisible() const {
    // This uses isHidden, not isVisible, so a control that was not hidden itself counts as visible
    // even inside a hidden parent.
    return m_widget && !m_widget->isHidden();
}

void CControlUI::SetVisible(bool visible) {
    if (m_widget) {
        m_widget->setVisible(visible);
    }
}

bool CControlUI::IsEnabled() const {
    return m_widget && m_widget->isEnabled();
}

void CControlUI::SetEnabled(bool enabled) {
    if (m_widget) {
        m_widget->setEnabled(enabled);
    }
}

QString CControlUI::GetUserData() const {
    return m_widget ? m_widget->property("userdata").toString() : QString();
}

void CControlUI::SetUserData(const QString& data) {
    if (m_widget) {
        m_widget->setProperty("userdata", data);
    }
}

std::uint32_t CControlUI::GetBkColor() const {
    if (!m_widget) {
        return 0;
    }
    return m_widget->property("bkcolor").toUInt();
}

void CControlUI::SetBkColor(std::uint32_t argb) {
    QWidget* w = m_widget;
    if (!w) {
        return;
    }
    w->setProperty("bkcolor", argb);
    // Widgets that paint their own background only keep the property and are repainted.
    if (!w->property("paintsOwnBackground").toBool()) {
        QPalette palette = w->palette();
        palette.setColor(w->backgroundRole(), ColorFromArgb(argb));
        w->setPalette(palette);
        // An argb of 0 turns auto-fill off, so fully transparent black means no background at all.
        // 0xFF000000, by contrast, fills the widget with black.
        w->setAutoFillBackground(argb != 0);
    }
    w->update();
}

QString CControlUI::GetBkImage() const {
    return m_widget ? m_widget->property("bkimage").toString() : QString();
}

void CControlUI::SetBkImage(const QString& imagePath) {
    QWidget* w = m_widget;
    if (!w) {
        return;
    }
    w->setProperty("bkimage", imagePath);
    // A self-painting widget only stores the path.
    if (w->property("paintsOwnBackground").toBool()) {
        w->update();
        return;
    }
    const QString file =
        imagePath.isEmpty() ? QString() : CSkinResources::Instance().ImagePath(imagePath);
    if (auto* label = qobject_cast<QLabel*>(w)) {
        // Labels show the image as a pixmap and buttons show it as an icon. Other classes only
        // keep the property.
        label->setPixmap(file.isEmpty() ? QPixmap() : QPixmap(file));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setIcon(file.isEmpty() ? QIcon() : QIcon(file));
    }
    w->update();
}

bool CControlUI::IsSelected() const {
    auto* button = as<QAbstractButton>();
    // Only buttons can be selected, so any other class reports false.
    return button && button->isChecked();
}

void CControlUI::Selected(bool selected, bool notify) {
    auto* button = as<QAbstractButton>();
    if (!button) {
        return;
    }
    if (notify) {
        button->setChecked(selected);
    } else {
        const SilentScope silent;
        button->setChecked(selected);
    }
}

int CControlUI::GetCount() const {
    if (auto* combo = as<QComboBox>()) {
        return combo->count();
    }
    if (auto* list = as<QListWidget>()) {
        return list->count();
    }
    return 0;
}

int CControlUI::GetCurSel() const {
    if (auto* combo = as<QComboBox>()) {
        return combo->currentIndex();
    }
    if (auto* list = as<QListWidget>()) {
        return list->currentRow();
    }
    return -1;
}

bool CControlUI::SelectItem(int index, bool notify) {
    // An index of -1 passes the check, so it clears the current item. An index at or past the
    // count is refused, and a control that is neither a combo nor a list passes only -1 and then
    // returns false.
    if (index < -1 || index >= GetCount()) {
        return false;
    }
    // The optional scope silences only this call, and only when notify is false.
    std::optional<SilentScope> silent;
    if (!notify) {
        silent.emplace();
    }
    if (auto* combo = as<QComboBox>()) {
        combo->setCurrentIndex(index);
        return true;
    }
    if (auto* list = as<QListWidget>()) {
        list->setCurrentRow(index);
        return true;
    }
    return false;
}

void CControlUI::AddItem(const QString& text, const QString& userData) {
    // Adding items never notifies. Both combo and list items keep userData under Qt::UserRole, so
    // GetItemUserData reads them the same way.
    const SilentScope silent;
    if (auto* combo = as<QComboBox>()) {
        combo->addItem(text, userData);
    } else if (auto* list = as<QListWidget>()) {
        auto* item = new QListWidgetItem(text, list); // owned by the list
        item->setData(Qt::UserRole, userData);
    }
}

QString CControlUI::GetItemText(int index) const {
    if (auto* combo = as<QComboBox>()) {
        return combo->itemText(index);
    }
    if (auto* list = as<QListWidget>()) {
        const QListWidgetItem* item = list->item(index);
        return item ? item->text() : QString();
    }
    return {};
}

QString CControlUI::GetItemUserData(int index) const {
    if (auto* combo = as<QComboBox>()) {
        return combo->itemData(index).toString();
    }
    if (auto* list = as<QListWidget>()) {
        const QListWidgetItem* item = list->item(index);
        return item ? item->data(Qt::UserRole).toString() : QString();
    }
    return {};
}

void CControlUI::RemoveAllItems() {
    const SilentScope silent;
    if (auto* combo = as<QComboBox>()) {
        combo->clear();
    } else if (auto* list = as<QListWidget>()) {
        list->clear();
    }
}

int CControlUI::GetValue() const {
    // QAbstractSlider covers sliders, scroll bars and dials alike.
    if (auto* slider = as<QAbstractSlider>()) {
        return slider->value();
    }
    if (auto* progress = as<QProgressBar>()) {
        return progress->value();
    }
    // Other widgets answer from the "value" property, and 0 when it is unset.
    return m_widget ? m_widget->property("value").toInt() : 0;
}

void CControlUI::SetValue(int value) {
    const SilentScope silent;
    if (auto* slider = as<QAbstractSlider>()) {
        slider->setValue(value);
    } else if (auto* progress = as<QProgressBar>()) {
        // A progress bar does not change for a value outside its range, so the value is clamped
        // first; for example, 150 on 0..100 shows 100.
        progress->setValue(std::clamp(value, progress->minimum(), progress->maximum()));
    } else if (m_widget) {
        m_widget->setProperty("value", value);
        m_widget->update();
    }
}

int CControlUI::GetMinValue() const {
    if (auto* slider = as<QAbstractSlider>()) {
        return slider->minimum();
    }
    if (auto* progress = as<QProgressBar>()) {
        return progress->minimum();
    }
    // Other widgets use the "minValue" and "maxValue" properties, which are only stored and are 0
    // when unset.
    return m_widget ? m_widget->property("minValue").toInt() : 0;
}

int CControlUI::GetMaxValue() const {
    if (auto* slider = as<QAbstractSlider>()) {
        return slider->maximum();
    }
    if (auto* progress = as<QProgressBar>()) {
        return progress->maximum();
    }
    return m_widget ? m_widget->property("maxValue").toInt() : 0;
}

void CControlUI::SetMinValue(int value) {
    const SilentScope silent;
    if (auto* slider = as<QAbstractSlider>()) {
        slider->setMinimum(value);
    } else if (auto* progress = as<QProgressBar>()) {
        progress->setMinimum(value);
    } else if (m_widget) {
        m_widget->setProperty("minValue", value);
    }
}

void CControlUI::SetMaxValue(int value) {
    const SilentScope silent;
    if (auto* slider = as<QAbstractSlider>()) {
        slider->setMaximum(value);
    } else if (auto* progress = as<QProgressBar>()) {
        progress->setMaximum(value);
    } else if (m_widget) {
        m_widget->setProperty("maxValue", value);
    }
}

void CControlUI::SetMaxChar(int count) {
    if (auto* edit = as<QLineEdit>()) {
        // A negative count is treated as 0.
        edit->setMaxLength(std::max(count, 0));
    }
}

void CControlUI::SetNumberOnly(bool numberOnly) {
    auto* edit = as<QLineEdit>();
    if (!edit) {
        return;
    }
    if (!numberOnly) {
        edit->setValidator(nullptr);
        return;
    }
    // The edit accepts whole numbers from 0 to INT_MAX. setValidator replaces whatever
    // SetMinMaxNumber set before.
    auto* validator = new QIntValidator(0, INT_MAX, edit); // owned by the edit
    edit->setValidator(validator);
}

void CControlUI::SetMinMaxNumber(int minimum, int maximum) {
    auto* edit = as<QLineEdit>();
    if (!edit) {
        return;
    }
    // The bounds are put in order, so (255, 0) gives the same range as (0, 255).
    auto* validator =
        new QIntValidator(std::min(minimum, maximum), std::max(minimum, maximum), edit);
    edit->setValidator(validator);
}

std::uint32_t CControlUI::GetSelectColor() const {
    return m_widget ? m_widget->property("selectColor").toUInt() : 0;
}

void CControlUI::SetSelectColor(std::uint32_t argb) {
    if (m_widget) {
        // The colour is only stored and the widget repainted; drawing it is left to the widget's
        // own painting.
        m_widget->setProperty("selectColor", argb);
        m_widget->update();
    }
}
