/*
 * A modal colour picker. Choose builds the window on the stack, records it as the one running
 * instance, sets its DPI and start colour, and runs it modally. InitWindow fills the standard and
 * saved swatches from the palette file. Notify then keeps four things in step as selections,
 * palette drags and typed values arrive: m_color, the "color_show_btn" preview, the palette's
 * selected colour and the three component boxes. Selection changes write the palette file back at
 * once, and a saved slot counts as used once its user data is "1".
 */
#include "ColorSelectWnd.h"

#include "LightControlUI.h"
#include "LightRecordWords.h"

#include <algorithm>
#include <array>

namespace vpc::panels {

namespace {

// SetDpi keeps a DPI only when it is one of these values, and uses kDefaultDpi for any other.
constexpr std::array<int, 7> kAcceptedDpis = {48, 72, 96, 120, 144, 168, 192};
constexpr UINT kLanguageChangedMessage = 3089;
// The order is red, green, blue, and ShowComponents and ReadBoxes both index this array by that
// order.
const char* const kBoxNames[3] = {"color_edit_r", "color_edit_g", "color_edit_b"};

// QPointer empties itself when the window object is destroyed, and Choose also clears it after
// ShowModal returns. While it is non-null, any further Choose call is refused.
QPointer<CColorSelectWnd>& RunningWindow() {
    static QPointer<CColorSelectWnd> window;
    return window;
}

// The number of a control whose name is prefix + n (exactly that prefix), or -1.
int NumberAfter(const QString& name, const QString& prefix) {
    if (!name.startsWith(prefix, Qt::CaseInsensitive))
        return -1;
    bool ok = false;
    const int n = name.mid(prefix.size()).toInt(&ok);
    // For example "color_option_3" gives 3, while "color_option_x" or an index of kPaletteSize or
    // more gives -1. The prefix match ignores case.
    return ok && n >= 0 && n < data::kPaletteSize ? n : -1;
}

} // namespace

CColorSelectWnd::CColorSelectWnd(data::CPaletteFile file, QWidget* parent)
    : WindowImplBase(parent), m_file(std::move(file)) {}

CControlUI CColorSelectWnd::Standard(int n) const {
    return FindControl(QStringLiteral("color_option_%1").arg(n));
}

CControlUI CColorSelectWnd::Saved(int n) const {
    return FindControl(QStringLiteral("collect_color_option_%1").arg(n));
}

void CColorSelectWnd::InitWindow() {
    m_palette = FindControl(QStringLiteral("Pallet"));
    if (!m_file.OpenPaletteFile())
        qWarning("Palette window: no palette file at %s", m_file.GetUserFile().c_str());
    // The skin's colours stand for any that the file lacks.
    for (int n = 0; n < data::kPaletteSize; ++n) {
        CControlUI option = Standard(n);
        // Without a widget the string is empty, QColor treats it as invalid, and that option is
        // left unpainted.
        const QColor skin(option.widget() ? option.widget()->property("presetColor").toString()
                                          : QString());
        // Only the skin colour's RGB bits are kept and the alpha is forced to opaque, so #336699
        // is painted as 0xFF336699.
        if (skin.isValid())
            PaintSwatch(option.widget(), 0xFF000000u | (skin.rgb() & 0xFFFFFFu));
    }
    // The standard options keep the colours the skin gives them; the file only says which
    // one is selected.
    const data::StandardColors standard = m_file.LoadStandardColors();
    // When the file names no selected item, m_standardOption keeps its current value and no
    // standard option is marked.
    if (standard.selectItem) {
        m_standardOption = *standard.selectItem;
        Standard(m_standardOption).Selected(true, false);
    }
    const data::SavedColors saved = m_file.LoadSavedColors();
    for (int n = 0; n < data::kPaletteSize; ++n) {
        // The button takes the slot's user data, and that "1" mark is what Notify and
        // SaveSavedColors later check to tell used slots from empty ones.
        const data::SavedColorSlot& slot = saved.colors[static_cast<std::size_t>(n)];
        CControlUI button = Saved(n);
        PaintSwatch(button.widget(), slot.ShownColor());
        button.SetUserData(QString::fromStdString(slot.userData));
    }
    // A selectItem outside 0..kPaletteSize-1, such as -1, leaves every saved button unselected and
    // m_savedSlot unchanged.
    if (saved.selectItem >= 0 && saved.selectItem < data::kPaletteSize) {
        m_savedSlot = saved.selectItem;
        Saved(m_savedSlot).Selected(true, false);
    }
}

void CColorSelectWnd::SetDpi(int dpi) {
    if (std::find(kAcceptedDpis.begin(), kAcceptedDpis.end(), dpi) == kAcceptedDpis.end()) {
        qDebug("SET_WND DPI SET ERROR");
        dpi = kDefaultDpi;
    }
    m_dpi = dpi;
    PaintManager().SetDPI(dpi);
}

void CColorSelectWnd::ShowComponents(std::uint32_t argb) {
    // Alpha is not shown. For example 0xFF336699 fills the boxes with 51, 102 and 153.
    FindControl(QString::fromLatin1(kBoxNames[0])).SetText(QString::number((argb >> 16) & 0xFF));
    FindControl(QString::fromLatin1(kBoxNames[1])).SetText(QString::number((argb >> 8) & 0xFF));
    FindControl(QString::fromLatin1(kBoxNames[2])).SetText(QString::number(argb & 0xFF));
}

void CColorSelectWnd::SetColor(std::uint32_t argb) {
    CControlUI show = FindControl(QStringLiteral("color_show_btn"));
    // The seven-colour image is cleared first, so the painted swatch shows through.
    show.SetBkImage(QString());
    PaintSwatch(show.widget(), argb);
    m_palette.SetSelectColor(argb);
    m_color = argb;
    ShowComponents(argb);
}

void CColorSelectWnd::ShowSevenColor(bool on) {
    CControlUI seven = FindControl(QStringLiteral("7color"));
    seven.SetEnabled(on);
    FindControl(QStringLiteral("7color_layout")).SetVisible(on);
    if (!on)
        seven.Selected(false, false);
}

// Unlike ShowSevenColor, this leaves the "7color" control enabled and visible. It only records the
// mode and swaps the preview between kSevenColorImage and the plain swatch.
void CColorSelectWnd::SetSevenColorFlag(bool on) {
    m_sevenColor = on;
    FindControl(QStringLiteral("color_show_btn"))
        .SetBkImage(on ? QString::fromLatin1(kSevenColorImage) : QString());
    if (!on)
        FindControl(QStringLiteral("7color")).Selected(false, false);
}

void CColorSelectWnd::SaveStandardColors() {
    std::array<std::uint32_t, data::kPaletteSize> colours{};
    for (int n = 0; n < data::kPaletteSize; ++n)
        colours[static_cast<std::size_t>(n)] = Standard(n).GetBkColor();
    // The colours are read back from the options' backgrounds, so the file gets what is shown
    // together with the current m_standardOption.
    if (!m_file.SaveStandardColors(colours, m_standardOption))
        qWarning("Palette window: standard colours not saved");
}

void CColorSelectWnd::SaveSavedColors() {
    data::SavedColors saved;
    for (int n = 0; n < data::kPaletteSize; ++n) {
        const CControlUI button = Saved(n);
        data::SavedColorSlot& slot = saved.colors[static_cast<std::size_t>(n)];
        slot.userData = button.GetUserData().toStdString();
        // userData is copied before IsSaved is asked, so a slot without the used mark is written
        // as kPaletteWhite, whatever its button shows.
        slot.color = slot.IsSaved() ? button.GetBkColor() : data::kPaletteWhite;
    }
    // The remembered slot is stored as selected only while its button is still selected; otherwise
    // -1 is written.
    saved.selectItem = Saved(m_savedSlot).IsSelected() ? m_savedSlot : -1;
    if (!m_file.SaveSavedColors(saved))
        qWarning("Palette window: saved colours not saved");
}

// This runs after each change to m_color. If the remembered saved slot is selected, it takes the
// colour, gets the used mark and is written to the file. The preview always shows m_color, and
// seven-colour mode is switched off.
void CColorSelectWnd::SavedSlotStep() {
    CControlUI slot = Saved(m_savedSlot);
    if (slot && slot.IsSelected()) {
        PaintSwatch(slot.widget(), m_color);
        slot.SetUserData(QStringLiteral("1"));
        slot.Selected(true, true);
        SaveSavedColors();
    }
    PaintSwatch(FindControl(QStringLiteral("color_show_btn")).widget(), m_color);
    SetSevenColorFlag(false);
}

void CColorSelectWnd::ReadBoxes() {
    std::array<std::uint8_t, 3> values{};
    for (int i = 0; i < 3; ++i) {
        CControlUI box = FindControl(QString::fromLatin1(kBoxNames[i]));
        const ColorComponent typed = ReadColorComponent(box.GetText());
        // The box is rewritten only when ReadColorComponent's shown text differs from what was
        // typed.
        if (box.GetText() != typed.shown)
            box.SetText(typed.shown);
        values[static_cast<std::size_t>(i)] = typed.value;
    }
    // For example, boxes holding 255, 128 and 0 give 0xFFFF8000.
    m_color = 0xFF000000u | (std::uint32_t{values[0]} << 16) | (std::uint32_t{values[1]} << 8) |
              values[2];
    m_palette.SetSelectColor(m_color);
    SavedSlotStep();
}

void CColorSelectWnd::Notify(TNotifyUI& msg) {
    const QString name = ControlName(msg.pSender);
    if (msg.sType == DuiEvent::SelectChanged) {
        const bool selected = CControlUI(msg.pSender).IsSelected();
        // Only a sender that has just become selected acts. A deselection still reaches
        // WindowImplBase::Notify below.
        if (const int n = NumberAfter(name, QStringLiteral("color_option_")); n >= 0 && selected) {
            m_standardOption = n;
            // The file is written before m_color changes, and it records the new m_standardOption
            // as selected.
            SaveStandardColors();
            m_color = Standard(n).GetBkColor();
            m_palette.SetSelectColor(m_color);
            SavedSlotStep();
            ShowComponents(m_color);
        } else if (const int s = NumberAfter(name, QStringLiteral("collect_color_option_"));
                   s >= 0 && selected) {
            m_savedSlot = s;
            CControlUI slot = Saved(s);
            // An unused slot only becomes m_savedSlot here. The next colour change then fills it
            // through SavedSlotStep.
            if (slot.GetUserData() == QLatin1String("1")) {
                SaveSavedColors();
                const std::uint32_t colour = slot.GetBkColor();
                PaintSwatch(FindControl(QStringLiteral("color_show_btn")).widget(), colour);
                SetSevenColorFlag(false);
                m_palette.SetSelectColor(colour);
                ShowComponents(colour);
            }
        } else if (name == QLatin1String("7color")) {
            SetSevenColorFlag(selected);
        }
    } else if (msg.sType == DuiEvent::ColorChanged && name == QLatin1String("Pallet")) {
        m_color = m_palette.GetSelectColor();
        SavedSlotStep();
        ShowComponents(m_color);
    } else if (msg.sType == DuiEvent::KillFocus &&
               (name == QLatin1String(kBoxNames[0]) || name == QLatin1String(kBoxNames[1]) ||
                name == QLatin1String(kBoxNames[2]))) {
        ReadBoxes();
    } else if (msg.sType == DuiEvent::Click) {
        if (name == QLatin1String("okbtn")) {
            // With a palette control the result is 1, and the colour returned is the preview's
            // background. Without one the result is 2, which Choose treats like a cancel.
            if (m_palette) {
                m_color = FindControl(QStringLiteral("color_show_btn")).GetBkColor();
                Close(1);
            } else {
                Close(2);
            }
        } else if (name == QLatin1String("closebtn") || name == QLatin1String("laterbtn")) {
            Close(0);
        } else if (name == QLatin1String("minbtn")) {
            showMinimized();
        } else if (name == QLatin1String("maxbtn")) {
            showMaximized();
        } else if (name == QLatin1String("restorebtn")) {
            showNormal();
        }
    }
    WindowImplBase::Notify(msg);
}

LRESULT CColorSelectWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    // This message is answered here and not passed on: the window re-lays itself out and repaints.
    if (message == kLanguageChangedMessage) {
        updateGeometry();
        update();
        handled = true;
        return 0;
    }
    return WindowImplBase::HandleMessage(message, wParam, lParam, handled);
}

CColorSelectWnd* CColorSelectWnd::OpenWindow() {
    return RunningWindow().data();
}

std::optional<std::uint32_t> CColorSelectWnd::Choose(QWidget* owner, std::uint32_t start, int dpi,
                                                     data::CPaletteFile file) {
    // A second request while a window is open gets nullopt at once.
    if (RunningWindow())
        return std::nullopt; // one at a time
    CColorSelectWnd window(std::move(file), owner);
    window.setWindowFlag(Qt::Tool);
    if (!window.Create(owner, QStringLiteral("palette_title_text"), 0, 0, kWidth, kHeight))
        return std::nullopt;
    // This is set only after Create succeeds and cleared once ShowModal returns, because it points
    // at a stack object that dies with this call.
    RunningWindow() = &window;
    window.SetDpi(dpi);
    window.SetColor(start);
    window.ShowSevenColor(false);
    window.CenterWindow();
    const int result = window.ShowModal();
    RunningWindow() = nullptr;
    // Results 0 and 2 both mean no colour.
    if (result != 1)
        return std::nullopt;
    return window.GetColor();
}

} // namespace vpc::panels
