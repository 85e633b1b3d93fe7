/*
 * Runs the settings and update window. On WindowInit it fills the language choice, loads the
 * update server config and starts a check worker whose callbacks add and fill rows. The list model
 * m_list holds all update state. Each callback changes the model, then SyncRows copies each model
 * row into its row widget, and SetUpdateState shows the overall state. The OK button marks rows,
 * then a download worker fetches them and hands each finished file to a package handler. Closing
 * stops both workers and gives back rows taken for download.
 */
#include "SetWnd.h"

#include "AppMessages.h"
#include "ControlUI.h"
#include "DataFolders.h"
#include "DialogBuilder.h"
#include "LanguageSettings.h"
#include "MsgWnd.h"
#include "SkinResources.h"
#include "UpdateCheck.h"
#include "UpdateInfoListItemUI.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStackedWidget>
#include <QUrl>

namespace update = vpc::update;

namespace {

// Private window message ids: kUmSetLanguage goes both to the main window and to this window, and
// kUmUpdateSeen tells the main window that the up-to-date state was shown.
constexpr UINT kUmSetLanguage = 3089;
constexpr UINT kUmUpdateSeen = 3094;
// The layout file that AddUpdateRow builds each update row from.
constexpr const char* kRowLayout = "XML\\CustomControlXML\\device_Update_list_item.xml";

} // namespace

CSetWnd::CSetWnd(QWidget* parent)
    : CFrameWnd(parent), m_list(vpc::data::GetUserDataRoot(), vpc::data::GetUpdateFolder()) {}

CSetWnd::~CSetWnd() {
    // The workers are stopped first, because their callbacks capture this window.
    StopUpdateWorkers();
}

QString CSetWnd::Translate(const QString& textId) const {
    return CSkinResources::Instance().Translate(textId);
}

QWidget* CSetWnd::CreateControl(const QString& className) {
    // The update row class is built here, so a layout naming it gets a CUpdateInfoListItemUI;
    // every other class name goes to the base factory.
    if (className.compare(QLatin1String(CUpdateInfoListItemUI::kRegisteredName),
                          Qt::CaseInsensitive) == 0)
        return new CUpdateInfoListItemUI;
    return CFrameWnd::CreateControl(className);
}

void CSetWnd::InitWindow() {
    CFrameWnd::InitWindow();
    // Both buttons are kept as widgets, so Notify matches the sender by pointer rather than by
    // name.
    m_closeButton = FindControl("closebtn").widget();
    m_laterButton = FindControl("laterbtn").widget();
    setFixedSize(kWidth, kHeight);
}

void CSetWnd::SetMainWindow(WindowImplBase* mainWindow, int languageIndex) {
    m_mainWindow = mainWindow;
    m_languageIndex = languageIndex;
}

void CSetWnd::SetUpdateEntries(std::vector<update::UpdateEntry> entries) {
    // Only the four targets of the table have a row.
    if (entries.size() > update::UpdateTable.size())
        entries.resize(update::UpdateTable.size());
    // m_entries is indexed by row number: OnDownloadFinished uses the row to pick the entry whose
    // package was fetched.
    m_entries = std::move(entries);
}

void CSetWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DuiEvent::WindowInit) {
        OnWindowInit();
        return;
    }
    const QString name = ControlName(msg.pSender);
    if (msg.sType == DuiEvent::Click) {
        // The close and later buttons act the same way: the workers stop and the window closes
        // with 0.
        if (msg.pSender && (msg.pSender == m_closeButton || msg.pSender == m_laterButton)) {
            StopUpdateWorkers();
            Close(0);
            return;
        }
        if (name.compare(QLatin1String("update_fw_and_ap"), Qt::CaseInsensitive) == 0) {
            // Page 1 of the stacked layout is the confirmation page; update_OK_btn returns to page
            // 0.
            if (auto* tabs = FindControl("get_update_tab_layout").as<QStackedWidget>())
                tabs->setCurrentIndex(1);
            return;
        }
        if (name.compare(QLatin1String("update_OK_btn"), Qt::CaseInsensitive) == 0) {
            // StartUpdate marks the chosen rows in the model before StartDownloads takes jobs from
            // them. The update button is disabled so a second update cannot start while this one
            // runs.
            StartUpdate();
            FindControl("update_fw_and_ap").SetEnabled(false);
            if (auto* tabs = FindControl("get_update_tab_layout").as<QStackedWidget>())
                tabs->setCurrentIndex(0);
            StartDownloads();
            return;
        }
        if (name.compare(QLatin1String("homepage_btn"), Qt::CaseInsensitive) == 0)
            return;
    } else if (msg.sType == DuiEvent::SelectChanged && name == QLatin1String("check_name_select")) {
        // Each row widget's check box is copied into the model row with the same index; the button
        // is then shown only if a row is still checked.
        for (size_t k = 0; k < m_rows.size(); ++k)
            if (m_rows[k])
                m_list.Row(static_cast<int>(k)).SetChecked(m_rows[k]->IsChecked());
        ShowUpdateButton();
        return;
    } else if (msg.sType == DuiEvent::ItemSelect && name == QLatin1String("Language_combox_info")) {
        // A language change is acted on only once a main window is set. The new index goes to the
        // main window and to this window, whose HandleMessage redraws the texts.
        if (m_mainWindow) {
            m_languageIndex = FindControl("Language_combox_info").GetCurSel();
            m_mainWindow->SendMessage(kUmSetLanguage, static_cast<WPARAM>(m_languageIndex), 0);
            SendMessage(kUmSetLanguage, static_cast<WPARAM>(m_languageIndex), 0);
        }
        return;
    }
    CFrameWnd::Notify(msg);
}

LRESULT CSetWnd::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    // The message != 0 test keeps an update status id that is still zero from matching message 0.
    if (message != 0 && message == AppMessages().updateStatus) {
        OnUpdateStatus(static_cast<int>(wParam), static_cast<int>(lParam));
        handled = true;
        return 0;
    }
    if (message == kUmSetLanguage) {
        // The date of state 4 is not a text id: the combined text is made again.
        if (m_list.State() == update::kStateUpToDate)
            SetUpdateState(update::kStateUpToDate);
        // Rows are redrawn from the model after the language change.
        SyncRows();
        update();
        handled = true;
        return 0;
    }
    return CFrameWnd::HandleMessage(message, wParam, lParam, handled);
}

void CSetWnd::OnWindowInit() {
    // The language list and the last check date are read before the check starts. A config that
    // fails to load is only logged, and the check still starts with it.
    FillLanguageList();
    m_list.OpenLastCheckDate();
    m_config = update::LoadUpdateServerConfig();
    if (!m_config.ok())
        qWarning("Update check: %s (%s)", m_config.error.c_str(),
                 update::UpdateServerConfigPath().c_str());
    update::UpdateCheckWorker::Receiver receiver;
    receiver.setState = [this](int state) { SetUpdateState(state); };
    receiver.addRow = [this](const update::UpdateResult& result) { AddUpdateRow(result); };
    receiver.setRow = [this](const update::UpdateResult& result, int row) {
        SetUpdateRow(result, row);
    };
    // When the check ends, the model records the failure and row counts. The rows, the update
    // button and the final state are shown before checkFinished is emitted with that state.
    receiver.finished = [this](int failures, int count) {
        m_list.FinishCheck(failures, count);
        SyncRows();
        ShowUpdateButton();
        SetUpdateState(m_list.State());
        m_checkFinished = true;
        emit checkFinished(m_list.State());
    };
    m_checkWorker = std::make_unique<update::UpdateCheckWorker>(this, std::move(receiver));
    m_checkWorker->Start(m_entries, m_config);
}

void CSetWnd::FillLanguageList() {
    CControlUI combo = FindControl("Language_combox_info");
    auto* box = combo.as<QComboBox>();
    if (!box)
        return;
    const auto languages =
        vpc::data::ReadLanguageList(vpc::data::GetDefaultDataFolder() / "Language.config");
    // Signals are blocked while the list is refilled, so clearing and adding items raise no
    // selection change.
    const QSignalBlocker quiet(box);
    box->clear();
    for (const vpc::data::LanguageEntry& language : languages) {
        const QString id = QString::fromStdString(language.textId);
        box->addItem(Translate(id));
        // Each item keeps its text id under kItemTextIdRole beside the translated text.
        box->setItemData(box->count() - 1, id, CSkinResources::kItemTextIdRole);
    }
    // The saved index is used only if it is in range; with three languages, an index of 3 leaves
    // the box's own selection.
    if (m_languageIndex >= 0 && m_languageIndex < box->count()) {
        box->setCurrentIndex(m_languageIndex);
        box->setFocus();
    }
}

// Returns 1 when a row was added. It returns 0 when the list has no box layout or the row layout
// fails to build, and in those cases neither m_rows nor the model changes.
int CSetWnd::AddUpdateRow(const update::UpdateResult& result) {
    QWidget* list = FindControl("device_update_list_info").widget();
    auto* layout = list ? qobject_cast<QBoxLayout*>(list->layout()) : nullptr;
    if (!layout)
        return 0;
    auto* row = qobject_cast<CUpdateInfoListItemUI*>(CDialogBuilder::Create(
        QString::fromLatin1(kRowLayout),
        [this](const QString& className) { return CreateControl(className); }, list,
        &PaintManager()));
    if (!row) {
        qWarning("Update list: the row layout did not build: %s",
                 qPrintable(CDialogBuilder::LastError()));
        return 0;
    }
    row->setFixedHeight(CUpdateInfoListItemUI::kRowHeight);
    // Rows go above the spacer that keeps them at the top.
    layout->insertWidget(static_cast<int>(m_rows.size()), row);
    row->show();
    // The widget and the model row are appended together, so index k means the same row in both.
    m_rows.emplace_back(row);
    m_list.AddUpdateRow(result);
    SyncRows();
    return 1;
}

int CSetWnd::SetUpdateRow(const update::UpdateResult& result, int row) {
    // Rejects an index out of range or a row whose widget pointer is null; otherwise it returns
    // the model's result.
    if (row < 0 || row >= static_cast<int>(m_rows.size()) || !m_rows[static_cast<size_t>(row)])
        return 0;
    const int done = m_list.SetUpdateRow(result, row);
    SyncRows();
    return done;
}

CUpdateInfoListItemUI* CSetWnd::RowControl(int row) const {
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return nullptr;
    return m_rows[static_cast<size_t>(row)].data();
}

void CSetWnd::SyncRows() {
    // Walks only as far as the shorter of the widget list and the model's rows, skipping null
    // widgets.
    for (size_t k = 0; k < m_rows.size() && static_cast<int>(k) < m_list.RowCount(); ++k)
        if (m_rows[k])
            m_rows[k]->ShowState(m_list.Row(static_cast<int>(k)));
}

void CSetWnd::ShowUpdateButton() {
    CControlUI button = FindControl("update_fw_and_ap");
    // The update button is both enabled and shown only while at least one model row is checked.
    const bool any = m_list.AnyChecked();
    button.SetEnabled(any);
    button.SetVisible(any);
}

void CSetWnd::SetUpdateState(int state) {
    // The model state is set before the display changes. The progress ring shows only while
    // checking, and the status image shows in every other state.
    m_list.SetState(state);
    FindControl("update_status_ring").SetVisible(state == update::kStateChecking);
    FindControl("update_status_image").SetVisible(state != update::kStateChecking);
    CControlUI text = FindControl("Update_Status_text");
    switch (state) {
    case update::kStateChecking:
        text.SetTextId(QStringLiteral("GetUpdateInfoText"));
        break;
    case update::kStateUpdatesFound:
        text.SetTextId(QStringLiteral("HaveUpdateInfoText"));
        break;
    case update::kStateServerUnreachable:
        text.SetTextId(QStringLiteral("NoUpdateInfoText"));
        break;
    case update::kStateUpdating:
        text.SetTextId(QStringLiteral("ISUpdateINGText"));
        break;
    case update::kStateDownloaded:
        text.SetTextId(QStringLiteral("update_downloaded_state_text"));
        break;
    case update::kStateUpToDate:
        // The text is checked before use, since its widget is used directly below.
        if (text) {
            text.SetText(Translate(QStringLiteral("UpdateIsLastText")) +
                         QString::fromStdString(m_list.DateText()));
            // not an id: a language change makes the combined text again
            text.widget()->setProperty("textId", QVariant());
        }
        // Reaching the up-to-date state also tells the main window that the result was seen.
        if (m_mainWindow)
            m_mainWindow->SendMessage(kUmUpdateSeen, 0, 0);
        break;
    // Other states leave the status text as it was.
    default:
        break;
    }
}

void CSetWnd::StartUpdate() {
    m_list.StartUpdate();
    SyncRows();
}

void CSetWnd::StartDownloads() {
    // The model hands out jobs for the marked rows, built against the API base address, and the
    // rows are redrawn to show them taken. Any earlier download worker is stopped before it is
    // replaced.
    std::vector<update::DownloadJob> jobs = m_list.TakeDownloadJobs(m_config.apiBase);
    SyncRows();
    m_downloadFinished = false;
    if (m_downloadWorker)
        m_downloadWorker->Stop();
    update::UpdateDownloadWorker::Receiver receiver;
    receiver.started = [this](int row) {
        m_list.OnDownloadStarted(row);
        SyncRows();
        SetUpdateState(m_list.State());
    };
    receiver.progress = [this](int row, int percent) {
        m_list.OnDownloadProgress(row, percent);
        SyncRows();
    };
    receiver.finished = [this](int row, const update::DownloadOutcome& outcome) {
        OnDownloadFinished(row, outcome);
    };
    // Once every job is done, the model closes the downloads, and the final state is shown before
    // the flag is set and downloadsFinished is emitted.
    receiver.allDone = [this] {
        m_list.OnDownloadsDone();
        SyncRows();
        SetUpdateState(m_list.State());
        m_downloadFinished = true;
        emit downloadsFinished();
    };
    m_downloadWorker =
        std::make_unique<update::UpdateDownloadWorker>(this, std::move(receiver), m_config.caFile);
    m_downloadWorker->Start(std::move(jobs));
}

void CSetWnd::OnDownloadFinished(int row, const update::DownloadOutcome& outcome) {
    // A failed download is logged and its row is marked failed; no package handler runs for it.
    if (!outcome.ok) {
        qWarning("Update download of row %d failed: %s", row, outcome.error.c_str());
        m_list.OnDownloadFinished(row, false);
        SyncRows();
        return;
    }
    m_list.OnDownloadFinished(row, true);
    SyncRows();
    // A handler runs only for a row that has an entry. A handler set in m_packageHandler takes
    // precedence over the default one.
    if (row >= 0 && row < static_cast<int>(m_entries.size())) {
        const QString file = QString::fromStdString(m_list.Result(row).installerPath);
        if (m_packageHandler)
            m_packageHandler(m_entries[static_cast<size_t>(row)], file);
        else
            DefaultPackageHandler(m_entries[static_cast<size_t>(row)], file);
    }
}

void CSetWnd::DefaultPackageHandler(const update::UpdateEntry& entry, const QString& file) {
    // A downloaded package is never opened or run from here: its folder is shown, and the
    // message names the file for the user to install with the system's own tools.
    const QString folder = QFileInfo(file).absolutePath();
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    // An entry of kind 0 is reported as a saved package, and any other kind as saved firmware.
    const char* textId =
        entry.kind == 0 ? "update_package_saved_text" : "update_firmware_saved_text";
    // An empty title keeps the layout's own title; the message is plain text, not an id, and only
    // the confirm button shows.
    ShowMessageBox(this, QString(), Translate(textId) + "\n" + file, PaintManager().GetDPI(), false,
                   0);
}

void CSetWnd::OnUpdateStatus(int wParam, int lParam) {
    m_list.OnUpdateStatus(wParam, lParam);
    SyncRows();
    // The overall state is redrawn only for a status with wParam 1 while the model has a current
    // row.
    if (wParam == 1 && m_list.CurrentRow() >= 0)
        SetUpdateState(m_list.State());
}

void CSetWnd::StopUpdateWorkers() {
    if (m_checkWorker)
        m_checkWorker->Stop();
    if (m_downloadWorker)
        m_downloadWorker->Stop();
}

void CSetWnd::closeEvent(QCloseEvent* event) {
    // The window can always be closed: its workers end, and rows it took on come back.
    StopUpdateWorkers();
    // Rows taken for download are given back to the model and redrawn before the base class closes
    // the window.
    m_list.ReleasePendingRows();
    SyncRows();
    CFrameWnd::closeEvent(event);
}
