/*
 * A skin-built panel that lists the macros kept in a folder and shows the selected macro's actions
 * in a table. The table's model reads the panel's recorder. The folder comes from SetMacroFolder
 * or the "macroFolder" dynamic property, and the list loads once the content is built. Edits go
 * through m_recorder and then ShowRows, which reloads the model, restores the current row and
 * scrolls to it after a delay. Starting a recording and showing messages go through a requester
 * and a shower that all panels share.
 */
#include "MacroControlUI.h"

#include "ControlFactory.h"
#include "SkinResources.h"
#include "StatusLine.h"

#include <QCursor>
#include <QDynamicPropertyChangeEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>

namespace vpc::panels {

using macro::RecordPosition;
using macro::TimeMode;

namespace {

constexpr int kRowHeight = 30;
// ScrollToSelection waits this many milliseconds, so the scroll runs after the current event has
// been handled.
constexpr int kScrollDelayMs = 50;

// The delay cell's editor: at most 6 digits, 0-65535.
class CDelayDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The validator is a child of the editor and is deleted with it. Text outside 0..kMaxDelay is
    // not accepted as final.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* edit = new QLineEdit(parent); // owned by the view
        edit->setObjectName(QStringLiteral("macro_delay"));
        edit->setMaxLength(6);
        edit->setValidator(new QIntValidator(0, macro::kMaxDelay, edit));
        return edit;
    }
};

// Requester and Shower are function-local statics shared by every panel, and setting either
// replaces it for all of them. While one is empty, menu recording requests or messages are
// dropped.
CMacroControlUI::RecordingRequester& Requester() {
    static CMacroControlUI::RecordingRequester requester;
    return requester;
}

CMacroControlUI::MessageShower& Shower() {
    static CMacroControlUI::MessageShower shower;
    return shower;
}

QString Translated(const char* id) {
    return CSkinResources::Instance().Translate(QString::fromLatin1(id));
}

// SetEditingEnabled switches these parts together. They stay disabled until OpenSelectedMacro
// opens a macro.
constexpr const char* kEditingParts[] = {"macro_action_layout", "mouse_move_layout",
                                         "macro_btn_export", "macro_btn_name_sub",
                                         "macro_btn_name_edit"};

// The items of the rows' menu, with their text ids; an empty item is a separator.
struct MenuItem {
    const char* name;
    const char* textId;
};
// Each name becomes the menu action's object name, which RunMenuItem matches. The array order is
// the menu order.
constexpr MenuItem kMenuItems[] = {
    {"redio_previous_record_time", "macro_menu_previous_record"},
    {"redio_previous_constant_time", "macro_menu_previous_constant"},
    {"redio_previous_ignore_time", "macro_menu_previous_ignore"},
    {"", ""},
    {"redio_later_record_time", "macro_menu_later_record"},
    {"redio_later_constant_time", "macro_menu_later_constant"},
    {"redio_later_ignore_time", "macro_menu_later_ignore"},
    {"", ""},
    {"macro_action_edit", "macro_menu_replace"},
    {"", ""},
    {"left_down", "macro_menu_left_down"},
    {"left_up", "macro_menu_left_up"},
    {"left_click", "macro_menu_left_click"},
    {"right_down", "macro_menu_right_down"},
    {"right_up", "macro_menu_right_up"},
    {"right_click", "macro_menu_right_click"},
    {"middle_down", "macro_menu_middle_down"},
    {"middle_up", "macro_menu_middle_up"},
    {"middle_click", "macro_menu_middle_click"},
    {"forward_down", "macro_menu_forward_down"},
    {"forward_up", "macro_menu_forward_up"},
    {"forward_click", "macro_menu_forward_click"},
    {"back_down", "macro_menu_back_down"},
    {"back_up", "macro_menu_back_up"},
    {"back_click", "macro_menu_back_click"},
};

// Milliseconds since the first call, from a monotonic timer started lazily. Now uses it when no
// m_clock is set.
std::uint64_t SteadyMs() {
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return static_cast<std::uint64_t>(timer.elapsed());
}

} // namespace

CMacroControlUI::CMacroControlUI(QWidget* parent) : CSkinPanelUI(kLayout, "Macro panel", parent) {
    setProperty("controlClass", QString::fromLatin1(kClassText));
    // The model gets the recorder and a translator that looks ids up in the skin resources.
    m_model = new macro::CMacroActionModel( // owned by this panel
        m_recorder, [](const QString& id) { return CSkinResources::Instance().Translate(id); },
        this);
    // an edited delay is kept as soon as the edit is left (its focus moves elsewhere)
    connect(m_model, &macro::CMacroActionModel::delayEdited, this, [this] {
        // The macro is saved before the signal goes out, so listeners see it already written.
        SaveSelectedMacro();
        emit delayEdited();
    });
}

CMacroControlUI::~CMacroControlUI() {
    // The action list is deleted with the panel's children, after the recorder its model
    // reads: a delay being edited would be written into the gone recorder as the window
    // closes. Without its model the list drops the editor unwritten.
    if (m_actions)
        m_actions->setModel(nullptr);
}

void CMacroControlUI::OnContentBuilt() {
    // Each part is found by object name. When one is missing its pointer stays null, and the
    // methods below test it before use.
    m_names = Content()->findChild<QListWidget*>(QStringLiteral("macro_name_list"));
    m_actions = Content()->findChild<QTableView*>(QStringLiteral("macro_action_list"));
    if (m_actions) {
        m_actions->setModel(m_model);
        m_actions->setItemDelegateForColumn(
            macro::CMacroActionModel::kDelay,
            new CDelayDelegate(m_actions.data())); // owned by the view
        m_actions->verticalHeader()->setDefaultSectionSize(kRowHeight);
        m_actions->verticalHeader()->hide();
        m_actions->horizontalHeader()->hide();
        m_actions->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
        m_actions->setSelectionBehavior(QAbstractItemView::SelectRows);
        m_actions->setSelectionMode(QAbstractItemView::SingleSelection);
        m_actions->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(m_actions, &QWidget::customContextMenuRequested, this,
                         &CMacroControlUI::ShowRowMenu);
        // an activated row (a double click outside the delay, which edits, or Enter) opens the
        // same menu, at the pointer when it is over the list, else below the row
        QObject::connect(m_actions, &QAbstractItemView::activated, this,
                         [this](const QModelIndex& row) {
                             const QWidget* viewport = m_actions->viewport();
                             const QPoint pointer = viewport->mapFromGlobal(QCursor::pos());
                             ShowRowMenu(viewport->rect().contains(pointer)
                                             ? pointer
                                             : m_actions->visualRect(row).bottomLeft());
                         });
        // The view's current row is mirrored into the recorder, and no current row becomes -1.
        QObject::connect(m_actions->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                         [this](const QModelIndex& current) {
                             m_recorder.Select(current.isValid() ? current.row() : -1);
                         });
    }
    SetEditingEnabled(false);
    SetRecordingLayout(true);
    // This covers a folder set before the content was built. Later folders are loaded by
    // SetMacroFolder.
    if (!m_folder.empty())
        LoadMacroList();
}

bool CMacroControlUI::event(QEvent* event) {
    // Setting this property from the skin or from code routes the folder to SetMacroFolder, and
    // the event still goes to QWidget.
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "macroFolder") {
        const QString folder = property("macroFolder").toString();
        SetMacroFolder(folder.toStdString());
    }
    return QWidget::event(event);
}

std::uint64_t CMacroControlUI::Now() const {
    return m_clock ? m_clock() : SteadyMs();
}

void CMacroControlUI::SetMacroFolder(const std::filesystem::path& folder) {
    m_folder = folder;
    if (IsContentBuilt())
        LoadMacroList(); // else when the panel is built
}

// --- the macros -------------------------------------------------------------------------------

void CMacroControlUI::LoadMacroList() {
    Content();
    if (!m_names)
        return;
    // The row is kept by index, not by name. After the reload, row 4 is reselected only if the
    // list still has at least 5 entries.
    const int selected = GetSelectedMacro();
    m_names->clear();
    if (m_folder.empty())
        return;
    for (const data::MacroInfo& info : Store().List()) {
        auto* item =
            new QListWidgetItem(QString::fromStdString(info.name), m_names); // owned by the list
        // The guid is kept under Qt::UserRole, and OpenSelectedMacro ignores a row whose guid is
        // empty.
        item->setData(Qt::UserRole, QString::fromStdString(info.guid));
    }
    if (selected >= 0 && selected < m_names->count())
        m_names->setCurrentRow(selected);
}

int CMacroControlUI::GetSelectedMacro() const {
    Content();
    return m_names ? m_names->currentRow() : -1;
}

void CMacroControlUI::SelectMacro(int index) {
    Content();
    if (m_names)
        m_names->setCurrentRow(index);
}

QStringList CMacroControlUI::MacroNames() const {
    Content();
    QStringList names;
    for (int i = 0; m_names && i < m_names->count(); ++i)
        names << m_names->item(i)->text();
    return names;
}

void CMacroControlUI::OpenSelectedMacro() {
    const int index = GetSelectedMacro();
    // With nothing selected the table is cleared.
    if (index < 0) {
        m_recorder.DeleteAllActions();
        ShowRows();
        return;
    }
    // An empty guid leaves both the editing state and the shown rows as they were.
    if (m_names->item(index)->data(Qt::UserRole).toString().isEmpty())
        return;
    SetEditingEnabled(true);
    // The events are read by list index, and the positions skipped while reading are reported
    // after the rows are shown.
    const data::MacroEvents read = Store().Events(index);
    m_recorder.Load(read.events);
    ShowRows();
    TellSkipped(read.skipped);
}

bool CMacroControlUI::SaveSelectedMacro() {
    const int index = GetSelectedMacro();
    if (index < 0 || m_folder.empty())
        return false;
    const std::size_t rows = m_recorder.Rows().size();
    // For example, 5 rows over the limit puts the row count, the limit and 5 into the message.
    // Nothing is written and MarkSaved is not called.
    if (rows > data::kMaxMacroActions) {
        Tell(Translated("macro_message_too_many_rows")
                 .arg(rows)
                 .arg(data::kMaxMacroActions)
                 .arg(rows - data::kMaxMacroActions));
        return false;
    }
    if (!Store().SaveEvents(index, m_recorder.Events())) {
        Tell(Translated("macro_message_save_failed"));
        return false;
    }
    // MarkSaved is reached only after the store has written the events.
    m_recorder.MarkSaved();
    CStatusLine::Say(Translated("macro_status_saved").arg(m_names->item(index)->text()));
    return true;
}

void CMacroControlUI::SetEditingEnabled(bool enabled) {
    for (const char* name : kEditingParts)
        Part(QString::fromLatin1(name)).SetEnabled(enabled);
}

void CMacroControlUI::TellSkipped(const std::vector<int>& positions) {
    if (positions.empty())
        return;
    QStringList numbers;
    for (const int position : positions)
        numbers << QString::number(position);
    Tell(Translated("macro_message_skipped").arg(positions.size()).arg(numbers.join(", ")));
}

void CMacroControlUI::Tell(const QString& text) const {
    if (Shower())
        Shower()(text);
}

QString CMacroControlUI::AddMacro() {
    if (m_folder.empty())
        return {};
    const std::string name = Store().Add();
    if (name.empty())
        return {};
    LoadMacroList();
    // The last row of the reloaded list is selected and then opened; no list gives -1.
    SelectMacro(m_names ? m_names->count() - 1 : -1);
    OpenSelectedMacro();
    return QString::fromStdString(name);
}

QString CMacroControlUI::RenameMacro(int& index) {
    index = GetSelectedMacro();
    if (index < 0)
        return {};
    const QString name = Part(QStringLiteral("macro_edit_macroname")).GetText().trimmed();
    // Any result other than Renamed returns an empty name and leaves the list as it was. The index
    // still tells the caller which macro was tried.
    if (Store().Rename(index, name.toStdString()) != data::CMacroStore::RenameResult::Renamed)
        return {};
    LoadMacroList();
    return name;
}

bool CMacroControlUI::RemoveSelectedMacro() {
    const int index = GetSelectedMacro();
    if (index < 0)
        return false;
    const int count = static_cast<int>(Store().List().size());
    if (!Store().Remove(index, count))
        return false;
    LoadMacroList();
    const int left = m_names ? m_names->count() : 0;
    // The recorder is emptied before anything else loads. When no macro is left, the empty table
    // is shown and the editing parts are disabled.
    m_recorder.DeleteAllActions();
    if (left == 0) {
        SelectMacro(-1);
        SetEditingEnabled(false);
        ShowRows();
        return true;
    }
    // the macro that took the removed one's place, or the new last one (opened here once, not
    // again by the list's own selection event)
    {
        const QSignalBlocker quiet(m_names.data());
        // For example, removing index 2 of 4 leaves 3 macros and reopens index 2, while removing
        // index 3 of 4 reopens index 2 as the new last one.
        SelectMacro(std::min(index, left - 1));
    }
    OpenSelectedMacro();
    return true;
}

QString CMacroControlUI::ImportMacro(const std::filesystem::path& source) {
    if (m_folder.empty())
        return {};
    std::vector<int> skipped;
    // The store fills in the positions it dropped while importing, and TellSkipped reports them
    // after the new macro is open.
    const std::string name = Store().Import(source, &skipped);
    if (name.empty()) {
        Tell(Translated("macro_message_not_imported"));
        return {};
    }
    LoadMacroList();
    {
        // Signals are blocked so that OpenSelectedMacro below is the only open.
        const QSignalBlocker quiet(m_names.data());
        SelectMacro(m_names ? m_names->count() - 1 : -1);
    }
    OpenSelectedMacro();
    TellSkipped(skipped);
    return QString::fromStdString(name);
}

bool CMacroControlUI::ExportMacro(const std::filesystem::path& destination) const {
    const int index = GetSelectedMacro();
    // The store is not called without a selected macro and a folder.
    return index >= 0 && !m_folder.empty() && Store().Export(index, destination);
}

// --- recording --------------------------------------------------------------------------------

bool CMacroControlUI::IsConstantTimeChecked() const {
    return Part(QStringLiteral("macro_check_time")).IsSelected();
}

void CMacroControlUI::BeginRecording(TimeMode mode) {
    CControlUI fixed = Part(QStringLiteral("macro_fixed_time_edit"));
    // The recorder gets the mode, the start time and the fixed-delay text. In Fixed mode the box
    // is then rewritten with the delay the recorder kept, and the cursor is put at its end.
    m_recorder.BeginRecording(mode, Now(), fixed.GetText().toStdString());
    if (mode == TimeMode::Fixed)
        fixed.SetText(QString::number(m_recorder.FixedDelay()));
    if (auto* edit = fixed.as<QLineEdit>())
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
    // While m_recording is set, ShowRowMenu refuses to open.
    m_recording = true;
    SetRecordingLayout(false);
}

void CMacroControlUI::EndRecording() {
    m_recording = false;
    SetRecordingLayout(true);
}

void CMacroControlUI::SetRecordingLayout(bool enabled) {
    // While recording, the name tabs and the action list let mouse input pass through, and the
    // start and stop buttons swap.
    for (const char* name : {"macro_name_tab", "macro_action_list"})
        if (QWidget* part = Part(QString::fromLatin1(name)).widget())
            part->setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    for (const char* name : {"macro_tab_macroaction_edit", "macro_tab_macrodelay_edit"})
        Part(QString::fromLatin1(name)).SetEnabled(enabled);
    Part(QStringLiteral("macro_btn_starredio")).SetVisible(enabled);
    Part(QStringLiteral("macro_btn_stopredio")).SetVisible(!enabled);
}

std::optional<macro::ScreenRect> CMacroControlUI::StopButtonRect() const {
    QWidget* stop = Part(QStringLiteral("macro_btn_stopredio")).widget();
    if (!stop)
        return std::nullopt;
    const QPoint origin = stop->mapToGlobal(QPoint(0, 0));
    // These are global screen coordinates, with right and bottom set to the origin plus the size.
    // The rectangle goes to the recorder with each mouse event.
    return macro::ScreenRect{origin.x(), origin.y(), origin.x() + stop->width(),
                             origin.y() + stop->height()};
}

bool CMacroControlUI::RecordKey(RecordPosition position, const macro::KeyHookEvent& event) {
    if (!m_recorder.RecordKey(position, event, Now()))
        return false;
    ShowRows();
    return true;
}

bool CMacroControlUI::RecordMouse(RecordPosition position, const macro::MouseHookEvent& event) {
    if (!m_recorder.RecordMouse(position, event, Now(), StopButtonRect()))
        return false;
    ShowRows();
    return true;
}

// --- editing ----------------------------------------------------------------------------------

bool CMacroControlUI::InsertMouseAction(std::uint32_t message, int variant) {
    static constexpr const char* kDistanceEdits[] = {"mouse_x_left_edit", "mouse_x_right_edit",
                                                     "mouse_y_up_edit", "mouse_y_down_edit"};
    QString distance;
    // Only a move with a variant from 0 to 3 reads a distance box, in the order left, right, up,
    // down. Every other action passes empty text.
    if (message == macro::mouse_message::kMove && variant >= 0 && variant < 4)
        distance = Part(QString::fromLatin1(kDistanceEdits[variant])).GetText();
    // the fixed delay is the one last read, as the rows it adds say
    if (!m_recorder.InsertMouseAction(message, variant, distance.toStdString()))
        return false;
    ShowRows();
    return true;
}

bool CMacroControlUI::MoveActionUp() {
    const bool moved = m_recorder.MoveActionUp();
    if (moved)
        ShowRows();
    return moved;
}

bool CMacroControlUI::MoveActionDown() {
    const bool moved = m_recorder.MoveActionDown();
    if (moved)
        ShowRows();
    return moved;
}

bool CMacroControlUI::MoveActionToTop() {
    const bool moved = m_recorder.MoveActionToTop();
    if (moved)
        ShowRows();
    return moved;
}

bool CMacroControlUI::MoveActionToBottom() {
    const bool moved = m_recorder.MoveActionToBottom();
    if (moved)
        ShowRows();
    return moved;
}

bool CMacroControlUI::DeleteAction() {
    const bool deleted = m_recorder.DeleteAction();
    if (deleted)
        ShowRows();
    return deleted;
}

void CMacroControlUI::DeleteAllActions() {
    m_recorder.DeleteAllActions();
    ShowRows();
}

void CMacroControlUI::SelectAction(int row) {
    Content();
    m_recorder.Select(row);
    // The index comes from Selected(), not from row, so the view shows the row the recorder kept.
    if (m_actions)
        m_actions->setCurrentIndex(m_model->index(m_recorder.Selected(), 0));
}

void CMacroControlUI::ShowRows() {
    Content();
    // The row is read before Reload and set on the view again afterwards, then given back to the
    // recorder as well.
    const int selected = m_recorder.Selected();
    m_model->Reload();
    if (m_actions && selected >= 0) {
        m_actions->setCurrentIndex(m_model->index(selected, 0));
        m_recorder.Select(selected);
    }
    ScrollToSelection();
}

void CMacroControlUI::ScrollToSelection() {
    // The lambda checks the panel and the table again when it runs, because the rows may have
    // changed during the delay.
    QPointer<CMacroControlUI> self(this);
    QTimer::singleShot(kScrollDelayMs, this, [self] {
        if (self && self->m_actions && self->m_recorder.Selected() >= 0)
            self->m_actions->scrollTo(self->m_model->index(self->m_recorder.Selected(), 0));
    });
}

void CMacroControlUI::SetRecordingRequester(RecordingRequester requester) {
    Requester() = std::move(requester);
}

void CMacroControlUI::SetMessageShower(MessageShower shower) {
    Shower() = std::move(shower);
}

void CMacroControlUI::ShowRowMenu(const QPoint& position) {
    // No menu is shown without an action table, while recording, or when no macro is selected.
    if (!m_actions || m_recording || GetSelectedMacro() < 0)
        return;
    QMenu menu(this);
    for (const MenuItem& item : kMenuItems) {
        if (item.name[0] == '\0') {
            menu.addSeparator();
            continue;
        }
        QAction* action =
            menu.addAction(CSkinResources::Instance().Translate(QString::fromLatin1(item.textId)));
        action->setObjectName(QString::fromLatin1(item.name));
    }
    // exec blocks until an item is chosen or the menu is dismissed, and a dismissal returns null.
    if (QAction* chosen = menu.exec(m_actions->viewport()->mapToGlobal(position)))
        RunMenuItem(chosen->objectName());
}

void CMacroControlUI::RunMenuItem(const QString& item) {
    struct Recording {
        const char* name;
        int hookMode;
        int timeMode; // 0: fixed when "macro_check_time" is selected, else recorded
    };
    // hookMode goes unchanged to the requester. A timeMode other than 0 is cast straight to
    // TimeMode.
    static constexpr Recording kRecordings[] = {
        {"redio_previous_record_time", 8, 0}, {"redio_previous_constant_time", 8, 2},
        {"redio_previous_ignore_time", 8, 3}, {"redio_later_record_time", 16, 0},
        {"redio_later_constant_time", 16, 2}, {"redio_later_ignore_time", 16, 3},
        {"macro_action_edit", 32, 3},
    };
    for (const Recording& r : kRecordings) {
        if (item != QLatin1String(r.name))
            continue;
        // For example, "redio_later_record_time" with "macro_check_time" selected records in Fixed
        // mode.
        const TimeMode mode = r.timeMode == 0
                                  ? (IsConstantTimeChecked() ? TimeMode::Fixed : TimeMode::Recorded)
                                  : static_cast<TimeMode>(r.timeMode);
        if (Requester())
            Requester()(*this, r.hookMode, mode);
        return;
    }
    struct Insertion {
        const char* button;
        std::uint32_t down, up;
        int variant;
    };
    // Forward and back share the X button messages and are told apart by variant, 0 or 1.
    static constexpr Insertion kInsertions[] = {
        {"left", macro::mouse_message::kLeftDown, macro::mouse_message::kLeftUp, 0},
        {"right", macro::mouse_message::kRightDown, macro::mouse_message::kRightUp, 0},
        {"middle", macro::mouse_message::kMiddleDown, macro::mouse_message::kMiddleUp, 0},
        {"forward", macro::mouse_message::kXDown, macro::mouse_message::kXUp, 0},
        {"back", macro::mouse_message::kXDown, macro::mouse_message::kXUp, 1},
    };
    for (const Insertion& i : kInsertions) {
        // For example, "back_click" matches the prefix "back_" and leaves "click", which inserts
        // the down action and then the up action.
        const QString prefix = QString::fromLatin1(i.button) + QLatin1Char('_');
        if (!item.startsWith(prefix))
            continue;
        const QString what = item.mid(prefix.size());
        bool inserted = false;
        if (what == QLatin1String("down") || what == QLatin1String("click"))
            inserted |= InsertMouseAction(i.down, i.variant);
        if (what == QLatin1String("up") || what == QLatin1String("click"))
            inserted |= InsertMouseAction(i.up, i.variant);
        // The macro is saved once if either insertion succeeded, and not at all if neither did.
        if (inserted)
            SaveSelectedMacro();
        return;
    }
}

void RegisterMacroControls() {
    CControlFactory::Instance().RegisterControl(
        QString::fromLatin1(CMacroControlUI::kRegisteredName),
        [] { return new CMacroControlUI(); });
}

// Returns the device itself when it is a macro panel, otherwise the first macro panel among its
// descendants, and null for a null device.
CMacroControlUI* MacroPanelOf(QWidget* device) {
    if (!device)
        return nullptr;
    if (auto* panel = qobject_cast<CMacroControlUI*>(device))
        return panel;
    return device->findChild<CMacroControlUI*>();
}

} // namespace vpc::panels
