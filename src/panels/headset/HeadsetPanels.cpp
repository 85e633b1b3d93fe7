/*
 * Builds the headset's voice panel and voice changer panel from their layout files and registers
 * both with the control factory. Each panel finds its parts by object name inside the loaded
 * content, so getters return -1, 0 or false when a part is missing. Numbered option buttons are
 * put into exclusive button groups whose ids are the option numbers, so a type number selects its
 * button directly. State changes that come from the device are made under SilentScope so they are
 * not taken for user input, and each panel also remembers the type it was last shown.
 */
#include "HeadsetPanels.h"

#include "ControlFactory.h"
#include "DialogBuilder.h"
#include "SilentScope.h"
#include "SkinResources.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>

namespace vpc::panels {

namespace {

QWidget* BuildContent(QWidget* panel, const char* layoutName) {
    // A zero-margin layout makes the loaded content fill the whole panel.
    auto* layout = new QHBoxLayout(panel); // owned by the panel
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* content = CDialogBuilder::Create(QString::fromLatin1(layoutName), {}, panel);
    // On a failed load the panel stays empty, and every Part lookup then yields an empty
    // CControlUI.
    if (!content) {
        qWarning("Headset panel: %s", qPrintable(CDialogBuilder::LastError()));
        return nullptr;
    }
    layout->addWidget(content);
    return content;
}

CControlUI FindPart(QWidget* content, const QString& name) {
    if (!content)
        return CControlUI();
    return CControlUI(content->findChild<QWidget*>(name));
}

int ValueOr(const CControlUI& control, int missing) {
    // Getters use this to return a fixed marker, such as -1, when the part is absent.
    return control ? control.GetValue() : missing;
}

// The options "<prefix>1" ... "<prefix><count>" as one exclusive group: a click on the chosen
// one keeps it chosen, and choosing another clears the one before.
QButtonGroup* GroupOptions(QWidget* owner, QWidget* content, const char* prefix, int count) {
    // Buttons missing from the layout are skipped, and each button's group id is its number n.
    auto* group = new QButtonGroup(owner); // owned by the panel
    group->setExclusive(true);
    for (int n = 1; n <= count; ++n)
        if (auto* option = FindPart(content, QString::fromLatin1(prefix) + QString::number(n))
                               .as<QAbstractButton>())
            group->addButton(option, n);
    return group;
}

// Shows option `chosen` of the group alone, or none for a number outside it; says nothing.
void ShowOption(QButtonGroup* group, int chosen) {
    if (!group)
        return;
    const SilentScope silent;
    // A number from 1 to count finds its button; any other number, or a number whose button is
    // missing from the layout, clears them all.
    if (QAbstractButton* option = group->button(chosen)) {
        option->setChecked(true);
        return;
    }
    group->setExclusive(false); // an exclusive group keeps its checked button
    for (QAbstractButton* option : group->buttons())
        option->setChecked(false);
    group->setExclusive(true);
}

} // namespace

// --- voice panel -------------------------------------------------------------------------------

CVoice6533ControlUI::CVoice6533ControlUI(QWidget* parent) : QWidget(parent) {
    setProperty("controlClass", QString::fromLatin1(kRegisteredName));
    m_content = BuildContent(this, kLayout);
    m_eqOptions = GroupOptions(this, m_content, "6533_eq_option_", kEqOptions);
}

CControlUI CVoice6533ControlUI::Part(const QString& name) const {
    return FindPart(m_content, name);
}

void CVoice6533ControlUI::ShowEqType(int eqType) {
    ShowOption(m_eqOptions, eqType);
    // Stores 0 for a number outside 1..kEqOptions; 14 clears every preset and gives 0, while 5 is
    // stored even if the layout lacks option 5.
    m_eqType = eqType >= 1 && eqType <= kEqOptions ? eqType : 0;
}

void CVoice6533ControlUI::EnableCustomEq(bool on) {
    Part(QStringLiteral("custom_eq_option_layout")).SetEnabled(on);
}

void CVoice6533ControlUI::SetBandValue(int band, int value) {
    // The band number completes the object name, so band 3 addresses 6533_eq_hz_slider_3.
    if (CControlUI slider = Part(QStringLiteral("6533_eq_hz_slider_%1").arg(band)))
        slider.SetValue(value);
}

int CVoice6533ControlUI::GetBandValue(int band) const {
    return ValueOr(Part(QStringLiteral("6533_eq_hz_slider_%1").arg(band)), -1);
}

void CVoice6533ControlUI::ShowMicIn(bool on) {
    Part(QStringLiteral("6533_MicIn_option")).Selected(on, false);
}

void CVoice6533ControlUI::ShowMonitor(bool on) {
    Part(QStringLiteral("6533_MicMoniter_option")).Selected(on, false);
}

void CVoice6533ControlUI::ShowMicInValue(int value) {
    if (CControlUI slider = Part(QStringLiteral("6533_MicIn_slider")))
        slider.SetValue(value);
}

void CVoice6533ControlUI::ShowMonitorValue(int value) {
    if (CControlUI slider = Part(QStringLiteral("6533_MicMoniter_slider")))
        slider.SetValue(value);
}

int CVoice6533ControlUI::GetMicInValue() const {
    return ValueOr(Part(QStringLiteral("6533_MicIn_slider")), -1);
}

int CVoice6533ControlUI::GetMonitorValue() const {
    return ValueOr(Part(QStringLiteral("6533_MicMoniter_slider")), -1);
}

void CVoice6533ControlUI::SetCustomEqName(const QString& name) {
    Part(QStringLiteral("custom_eq_name_edit")).SetText(name);
}

QString CVoice6533ControlUI::GetCustomEqName() const {
    return Part(QStringLiteral("custom_eq_name_edit")).GetText();
}

void CVoice6533ControlUI::ShowCustomEqNames(const QStringList& names, int selected) {
    if (auto* combo = Part(QStringLiteral("custom_eq_name_combo")).as<QComboBox>()) {
        const SilentScope silent;
        // The list is refilled silently, with each name as both the shown text and the item data.
        combo->clear();
        for (const QString& name : names)
            combo->addItem(name, name);
    }
    // Selecting also empties the name box, through SelectCustomEq.
    SelectCustomEq(selected);
}

int CVoice6533ControlUI::GetCustomEqSelection() const {
    const CControlUI combo = Part(QStringLiteral("custom_eq_name_combo"));
    return combo ? combo.GetCurSel() : -1;
}

int CVoice6533ControlUI::GetCustomEqCount() const {
    const CControlUI combo = Part(QStringLiteral("custom_eq_name_combo"));
    return combo ? combo.GetCount() : 0;
}

void CVoice6533ControlUI::SelectCustomEq(int index) {
    if (auto* combo = Part(QStringLiteral("custom_eq_name_combo")).as<QComboBox>()) {
        const SilentScope silent;
        // An index outside the list selects nothing: with three names, 5 gives -1.
        combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    }
    SetCustomEqName(QString());
}

void CVoice6533ControlUI::ShowAudioProblems(const QStringList& problems) {
    // The list is kept even when the label is missing, so AudioProblems still reports it.
    m_problems = problems;
    CControlUI label = Part(QStringLiteral("hs_audio_problem_label"));
    if (!label)
        return;
    QStringList lines;
    // A translated heading comes first, then one "- " line for each problem: {A, B} shows the
    // heading, then "- A" and "- B".
    lines << CSkinResources::Instance().Translate(QStringLiteral("hs_audio_problem_text"));
    for (const QString& problem : problems)
        lines << QStringLiteral("- ") + problem;
    label.SetText(lines.join(QLatin1Char('\n')));
    label.SetVisible(!problems.isEmpty());
}

// --- voice changer panel ------------------------------------------------------------------------

CMagicControlUI::CMagicControlUI(QWidget* parent) : QWidget(parent) {
    setProperty("controlClass", QString::fromLatin1(kRegisteredName));
    m_content = BuildContent(this, kLayout);
    m_typeOptions = GroupOptions(this, m_content, "magic_option_", kTypes);
}

CControlUI CMagicControlUI::Part(const QString& name) const {
    return FindPart(m_content, name);
}

void CMagicControlUI::ShowMagicSupported(bool supported) {
    // Remembered, because EnableMagicOptions consults it.
    m_supported = supported;
    Part(QStringLiteral("magic_enable_option")).SetEnabled(supported);
    if (CControlUI reason = Part(QStringLiteral("magic_unsupported_label")))
        reason.SetVisible(!supported);
    // An unsupported headset also greys out the voice options, whatever was shown before.
    if (!supported)
        EnableMagicOptions(false);
}

void CMagicControlUI::EnableMagicOptions(bool on) {
    // Options can be enabled only while the headset supports the voice changer.
    Part(QStringLiteral("magic_option_layout")).SetEnabled(on && m_supported);
}

void CMagicControlUI::ShowMagicEnabled(bool on) {
    Part(QStringLiteral("magic_enable_option")).Selected(on, false);
    EnableMagicOptions(on);
}

bool CMagicControlUI::IsMagicEnabled() const {
    const CControlUI option = Part(QStringLiteral("magic_enable_option"));
    return option && option.IsSelected();
}

void CMagicControlUI::ShowMagicType(int type) {
    ShowOption(m_typeOptions, type);
    // Like ShowEqType: a type outside 1..kTypes is stored as 0.
    m_type = type >= 1 && type <= kTypes ? type : 0;
}

void RegisterHeadsetControls() {
    CControlFactory& factory = CControlFactory::Instance();
    // The factory builds each panel without a parent, from the name the layouts use.
    factory.RegisterControl(QString::fromLatin1(CVoice6533ControlUI::kRegisteredName),
                            [] { return new CVoice6533ControlUI(); });
    factory.RegisterControl(QString::fromLatin1(CMagicControlUI::kRegisteredName),
                            [] { return new CMagicControlUI(); });
}

} // namespace vpc::panels
