/*
 * Registers the music-lighting handlers on a route table. Each handler reads the lighting panel's
 * music settings, changes them and passes the words to ApplyMusicSettings, which hands them to a
 * CCorvaneUSBDevice, saves its profile and applies its lighting. Most handlers are wrapped by
 * OnMusic, which finds the panel for the call's current device and drops the event when either is
 * missing. Edits are made on MusicSettings, the unpacked form of the words: FromWords unpacks them
 * and ToWords packs them again. The services passed in are kept as one shared read-only copy,
 * captured by the handlers that open the music window or feed the colour sliders.
 */
#include "MusicRoutes.h"

#include "CorvaneUSBDevice.h"
#include "LightControlUI.h"
#include "LightingTarget.h"

#include <QLoggingCategory>
#include <memory>

namespace vpc::panels {

namespace {

// Only the preset-colour route writes to this category, with qCDebug.
Q_LOGGING_CATEGORY(lcMusicRoutes, "vpc.music")

// Runs a music change on the current device and its lighting panel; nothing without both.
RouteHandler OnMusic(std::function<void(QWidget*, CLightControlUI&, RouteCall&)> change) {
    // The returned handler owns the change and looks the panel up again on every call, so it
    // always acts on the device that is current when the event arrives.
    return [change = std::move(change)](RouteCall& call) {
        CLightControlUI* panel = LightPanelOf(call.current.device);
        // The device and its panel must both be present; otherwise the event is dropped without a
        // message.
        if (call.current.device && panel)
            change(call.current.device, *panel, call);
    };
}

// The edited colour of the words becomes `argb`; on the foreground the seven colours stop.
MusicWords WithColor(const MusicWords& words, std::uint32_t argb) {
    // Unpacks the words and replaces whichever colour (foreground or background) the panel is set
    // to edit. A foreground pick also clears sevenColor, while a background pick leaves it as it
    // was.
    MusicSettings settings = MusicSettings::FromWords(words);
    settings.SetEditedColor(argb);
    if (settings.editsForeground)
        settings.sevenColor = false;
    return settings.ToWords();
}

// Maps a colour-box name back to a component from kRed to kBlue by a case-insensitive comparison
// with MusicColorEditName. It returns -1 when no name matches, and the kill-focus route then does
// nothing.
int ComponentOf(const QString& name) {
    for (int c = CLightControlUI::kRed; c <= CLightControlUI::kBlue; ++c) {
        if (name.compare(QString::fromLatin1(CLightControlUI::MusicColorEditName(c)),
                         Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

} // namespace

void ApplyMusicSettings(QWidget* device, const MusicWords& words, bool clearGroup) {
    // Only a CCorvaneUSBDevice takes music words; for any other widget nothing is done, and that
    // includes the group clear.
    auto* usb = qobject_cast<devices::CCorvaneUSBDevice*>(device);
    if (!usb)
        return;
    if (clearGroup) {
        // the group word of the stored lighting record (bytes 12-15) starts again from 0
        CLightingTarget target(device);
        data::LightInfo record = target.Record();
        // customGroup and oldLedmode are both zeroed in the stored record before the words are
        // set.
        record.customGroup = 0;
        record.oldLedmode = 0;
        target.Store(record);
    }
    // Words 0, 1 and 2 go to SetAudioLightInfo in that order, each cast to int.
    usb->SetAudioLightInfo(static_cast<int>(words[0]), static_cast<int>(words[1]),
                           static_cast<int>(words[2]));
    // The order is set, save, apply, so the profile already holds the new words when the lighting
    // is applied.
    usb->SaveProfile();
    usb->ApplyLightSettings();
}

void RegisterMusicRoutes(CRouteTable& table, MusicRouteServices services) {
    // Handlers capture this one shared pointer instead of their own copies; the services live as
    // long as the last handler that holds it.
    const auto shared = std::make_shared<const MusicRouteServices>(std::move(services));
    const QString click = QString::fromLatin1(DuiEvent::Click);
    const QString selectChanged = QString::fromLatin1(DuiEvent::SelectChanged);

    // Each "audiocolor_option_" control picks a preset. call.number goes to GetMusicPresetColor,
    // and WithColor puts the resulting colour into the colour being edited.
    table.AddNumbered(RouteSection::NumberedClick, click, QStringLiteral("audiocolor_option_"),
                      DeviceNeed::AnyDevice,
                      OnMusic([](QWidget* device, CLightControlUI& panel, RouteCall& call) {
                          const std::uint32_t colour = panel.GetMusicPresetColor(call.number);
                          qCDebug(lcMusicRoutes, "%s", qPrintable(call.name));
                          qCDebug(lcMusicRoutes, "GetLightAudioColor");
                          ApplyMusicSettings(
                              device, WithColor(panel.ReadMusicSettings(true), colour), false);
                      }));
    table.Add(RouteSection::PanelClick, click, QStringLiteral("Close_bkColor_btn"),
              DeviceNeed::AnyDevice,
              OnMusic([](QWidget* device, CLightControlUI& panel, RouteCall&) {
                  MusicSettings settings = MusicSettings::FromWords(panel.ReadMusicSettings(true));
                  // Only the background is set, to black; every other field keeps what the panel
                  // read.
                  settings.background = {0, 0, 0};
                  ApplyMusicSettings(device, settings.ToWords(), false);
              }));
    // The button and its text run the same handler. It needs no device and does nothing when no
    // opener was provided.
    for (const char* name : {"music_setting_btn", "music_setting_text"}) {
        table.Add(RouteSection::PanelClick, click, QString::fromLatin1(name), DeviceNeed::None,
                  [shared](RouteCall&) {
                      if (shared->openMusicWindow)
                          shared->openMusicWindow();
                  });
    }

    // The variant and the seven colours: the colour shown is taken along, and the group word
    // of the record is cleared before it is applied (for the variant only when it changed).
    table.Add(RouteSection::SelectChanged, selectChanged, QStringLiteral("deng_7audiocolor_check"),
              DeviceNeed::AnyDevice,
              OnMusic([](QWidget* device, CLightControlUI& panel, RouteCall&) {
                  // Switching the seven colours always clears the group word.
                  ApplyMusicSettings(device, panel.ReadMusicSettings(true), true);
              }));
    table.Add(RouteSection::ItemSelect, QString::fromLatin1(DuiEvent::ItemSelect),
              QStringLiteral("light_combo_audiomodeSelect"), DeviceNeed::AnyDevice,
              OnMusic([](QWidget* device, CLightControlUI& panel, RouteCall&) {
                  const MusicWords before = panel.MusicSettingsShown();
                  const MusicWords words = panel.ReadMusicSettings(true);
                  // Only the low byte of word 0 is compared. For example, 0x0102 to 0x0103 clears
                  // the group word, while 0x0102 to 0x0202 does not.
                  ApplyMusicSettings(device, words, (words[0] & 0xFF) != (before[0] & 0xFF));
              }));
    // Which colour the controls edit: only the check that became selected acts.
    for (const char* name : {"audio_BkColor_check", "audio_FgColor_check"}) {
        table.Add(RouteSection::SelectChanged, selectChanged, QString::fromLatin1(name),
                  DeviceNeed::AnyDevice,
                  OnMusic([](QWidget* device, CLightControlUI& panel, RouteCall& call) {
                      // Both checks raise SelectChanged, including the one being turned off.
                      // Returning for the unselected check keeps the words from being applied
                      // twice for one click.
                      if (!CControlUI(call.msg.pSender).IsSelected())
                          return;
                      ApplyMusicSettings(device, panel.ReadMusicSettings(false), false);
                  }));
    }

    // The colour sliders go to the companion; their labels show the value.
    const QString valueChanged = QString::fromLatin1(DuiEvent::ValueChanged);
    // "RGB"[c] gives R, G and B, so c from 0 to 2 is both the route's letter and the component
    // passed to colorSlider.
    for (int c = 0; c < 3; ++c) {
        const QString letter = QString(QLatin1Char("RGB"[c]));
        table.Add(
            RouteSection::DeviceSettings, valueChanged, letter + QStringLiteral("_light_slider"),
            DeviceNeed::None, [shared, c, letter](RouteCall& call) {
                const int value = CControlUI(call.msg.pSender).GetValue();
                // The value is sent to the companion before any label is updated, and is sent even
                // when no label is found later.
                if (shared->colorSlider)
                    shared->colorSlider(c, value);
                QWidget* slider = call.msg.pSender;
                // Labels are searched in the slider's whole window, not only its parent. Every
                // child named "<letter>_light_label", compared case-insensitively, gets text such
                // as "G 128".
                QWidget* scope = slider ? slider->window() : nullptr;
                if (!scope)
                    return;
                for (QWidget* label : scope->findChildren<QWidget*>()) {
                    if (ControlName(label).compare(letter + QStringLiteral("_light_label"),
                                                   Qt::CaseInsensitive) == 0)
                        CControlUI(label).SetText(QStringLiteral("%1 %2").arg(letter).arg(value));
                }
            });
    }

    // Colour boxes: above 255 is 255, empty is 0 (the box keeps what was typed).
    const QString killFocus = QString::fromLatin1(DuiEvent::KillFocus);
    for (int c = CLightControlUI::kRed; c <= CLightControlUI::kBlue; ++c) {
        table.Add(
            RouteSection::KillFocus, killFocus,
            QString::fromLatin1(CLightControlUI::MusicColorEditName(c)), DeviceNeed::AnyDevice,
            OnMusic([](QWidget* device, CLightControlUI& panel, RouteCall& call) {
                // All three routes share one lambda that captures no component, so the component
                // is recovered from the control's name.
                const int component = ComponentOf(call.name);
                if (component < 0)
                    return;
                bool number = false;
                const qlonglong typed =
                    panel.GetMusicColorText(component).trimmed().toLongLong(&number);
                // The text is read as a 64-bit number before clamping. For example, "300" gives
                // 255, "-5" gives 0, and "abc" or a number beyond the 64-bit range gives 0.
                const int value =
                    number ? static_cast<int>(std::clamp<qlonglong>(typed, 0, 255)) : 0;
                MusicSettings settings = MusicSettings::FromWords(panel.ReadMusicSettings(false));
                const auto index = static_cast<std::size_t>(component);
                if (settings.editsForeground) {
                    settings.foreground[index] = static_cast<std::uint8_t>(value);
                    // As in WithColor, a foreground edit turns the seven colours off.
                    settings.sevenColor = false;
                } else {
                    settings.background[index] = static_cast<std::uint8_t>(value);
                }
                ApplyMusicSettings(device, settings.ToWords(), false);
            }));
    }

    table.Add(RouteSection::ColorChanged, QString::fromLatin1(DuiEvent::ColorChanged),
              QStringLiteral("deng_audioColor_Pallet"), DeviceNeed::AnyDevice,
              OnMusic([](QWidget* device, CLightControlUI& panel, RouteCall&) {
                  const std::uint32_t colour = panel.GetMusicPaletteColor();
                  MusicSettings settings = MusicSettings::FromWords(panel.ReadMusicSettings(true));
                  // Unlike a preset pick, which goes through WithColor, a palette pick leaves
                  // sevenColor as it is even for the foreground.
                  settings.SetEditedColor(colour);
                  ApplyMusicSettings(device, settings.ToWords(), false);
              }));
}

} // namespace vpc::panels
