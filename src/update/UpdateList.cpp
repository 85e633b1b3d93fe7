/*
 * Holds the state the update list shows, without widgets. Each UpdateRowState takes its text,
 * colours and check box from a table indexed by status. UpdateList keeps m_rows and m_results
 * aligned by index, with one result per row, and moves rows from the check through the download.
 * After the check, FinishCheck ticks the rows that have updates. StartUpdate and TakeDownloadJobs
 * turn the ticked rows into jobs, and the worker's reports come back through the OnDownload
 * methods. m_currentRow names the row that OnUpdateStatus reports apply to.
 */
#include "UpdateList.h"

#include <array>

#include "UpdateCheck.h"

#include <QUrl>

namespace vpc::update {

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFF;
constexpr std::uint32_t kGrey = 0xFF666666;
constexpr std::uint32_t kBlue = 0xFF0099FF;
constexpr std::uint32_t kDarkBlue = 0xFF0078C8;

// The index is the status value, so the order must match the status constants. The fields are text
// id, progress shown, done shown, check enabled, normal colour and disabled colour.
constexpr std::array<RowAppearance, 9> kAppearances = {{
    {"LessUpdateText", false, false, false, kWhite, kGrey},
    {"NeedUpdateText", false, false, true, kBlue, kDarkBlue},
    {"NeedUpdateText", false, false, true, kBlue, kDarkBlue},
    {"DownloadWaitText", false, false, false, kBlue, kDarkBlue},
    {"DownloadIngText", true, false, false, kBlue, kDarkBlue},
    {"DownloadOkText", false, true, false, kBlue, kDarkBlue},
    {"UpdateIngText", true, false, false, kBlue, kDarkBlue},
    {"UpdateOkText", false, false, false, kWhite, kGrey},
    {"UpdateFailText", false, false, true, kBlue, kDarkBlue},
}};

} // namespace

// Negative values and values of 9 or more give nothing.
std::optional<RowAppearance> AppearanceOf(int status) {
    if (status < 0 || status >= static_cast<int>(kAppearances.size()))
        return std::nullopt;
    return kAppearances[static_cast<size_t>(status)];
}

// An unknown status is stored, but the previous look is kept. The progress resets only when the
// progress group's visibility flips, for example from downloading to downloaded.
void UpdateRowState::SetStatus(int status) {
    if (status == m_status)
        return;
    m_status = status;
    const std::optional<RowAppearance> look = AppearanceOf(status);
    if (!look)
        return;
    m_statusTextId = look->textId;
    if (look->progressShown != m_progressShown)
        m_progress = 0;
    m_progressShown = look->progressShown;
    m_doneShown = look->doneShown;
    m_checkEnabled = look->checkEnabled;
    m_normalColour = look->normalColour;
    m_disabledColour = look->disabledColour;
}

std::string UpdateRowState::StatusTextId() const {
    if (m_status == kStatusUpdateOk && !m_answered)
        return "UpdateNotCheckedText";
    return m_statusTextId;
}

UpdateList::UpdateList(std::filesystem::path dataRoot, std::filesystem::path updateFolder)
    : m_dataRoot(std::move(dataRoot)), m_updateFolder(std::move(updateFolder)) {}

// Writing today's date when none exists makes later opens show the same date.
void UpdateList::OpenLastCheckDate() {
    m_dateText = ReadLastCheckDate(m_dataRoot);
    if (m_dateText.empty()) {
        m_dateText = TodayDateText();
        WriteLastCheckDate(m_dataRoot, m_dateText);
    }
}

// An empty update folder gives an empty path, and TakeDownloadJobs then fails that row at once.
std::string UpdateList::InstallerPath(const std::string& name) const {
    if (m_updateFolder.empty())
        return {};
    return (m_updateFolder / (name + ".exe")).string();
}

// The box starts disabled whatever the status, and FinishCheck enables it. The result is kept at
// the same index as the row. This always returns 1.
int UpdateList::AddUpdateRow(const UpdateResult& result) {
    UpdateRowState row;
    row.SetNameText(result.name);
    row.SetNewVersionText(result.newVersionText);
    row.SetOldVersionText(result.localVersionText);
    row.SetStatus(result.status);
    row.SetAnswered(result.answered);
    row.SetUserData(result.downloadPath);
    row.SetCheckEnabled(false);
    m_rows.push_back(row);
    UpdateResult kept = result;
    kept.installerPath = InstallerPath(result.name);
    m_results.push_back(kept);
    return 1;
}

// An out-of-range row returns 0 and changes nothing. Each answered check rewrites the file with
// today's date, but m_dateText is not changed here.
int UpdateList::SetUpdateRow(const UpdateResult& result, int k) {
    if (k < 0 || k >= RowCount())
        return 0;
    UpdateRowState& row = Row(k);
    row.SetNameText(result.name);
    row.SetOldVersionText(result.localVersionText);
    row.SetNewVersionText(result.status == kStatusUpdateOk ? std::string() : result.newVersionText);
    row.SetStatus(result.status);
    row.SetAnswered(result.answered);
    row.SetUserData(result.downloadPath);
    row.SetCheckEnabled(false);
    UpdateResult kept = result;
    kept.installerPath = InstallerPath(result.name);
    m_results[static_cast<size_t>(k)] = kept;
    // Only an answered check is a check: a failure keeps the last good date.
    if (!result.failed)
        WriteLastCheckDate(m_dataRoot, TodayDateText());
    return 1;
}

// Any status other than up-to-date or no-update is ticked, failed ones included. Found updates
// win. Otherwise the server counts as unreachable only when every check failed, so 2 of 2 gives
// unreachable and 1 of 2 gives up to date. A count and failures of 0 also give unreachable.
int UpdateList::FinishCheck(int failures, int count) {
    bool found = false;
    for (UpdateRowState& row : m_rows) {
        if (row.GetStatus() != kStatusUpdateOk && row.GetStatus() != kStatusNoUpdate) {
            row.SetCheckEnabled(true);
            row.SetChecked(true);
            found = true;
        } else {
            row.SetCheckEnabled(false);
        }
    }
    if (found)
        m_state = kStateUpdatesFound;
    else if (failures == count)
        m_state = kStateServerUnreachable;
    else
        m_state = kStateUpToDate;
    return m_state;
}

bool UpdateList::AnyChecked() const {
    for (const UpdateRowState& row : m_rows)
        if (row.IsChecked())
            return true;
    return false;
}

void UpdateList::StartUpdate() {
    for (UpdateRowState& row : m_rows) {
        // Rows in other statuses are left untouched.
        if (row.GetStatus() != kStatusNeedUpdate && row.GetStatus() != kStatusNeedUpdate2)
            continue;
        if (row.IsChecked())
            row.SetStatus(kStatusDownloadWait);
        else
            row.SetCheckEnabled(false);
    }
}

void UpdateList::OnUpdateStatus(int wParam, int lParam) {
    if (m_currentRow < 0 || m_currentRow >= RowCount())
        return;
    UpdateRowState& row = Row(m_currentRow);
    switch (wParam) {
    // Report 1 moves the new version into the old version column.
    case 1: {
        row.SetOldVersionText(row.GetNewVersionText());
        row.SetNewVersionText({});
        row.SetStatus(kStatusUpdateOk);
        row.SetChecked(false);
        // While another ticked row is not yet up to date, the window state waits for it.
        for (const UpdateRowState& other : m_rows)
            if (other.IsChecked() && other.GetStatus() != kStatusUpdateOk)
                return;
        bool pending = false;
        for (UpdateRowState& other : m_rows) {
            if (other.GetStatus() != kStatusUpdateOk) {
                other.SetCheckEnabled(true);
                pending = true;
            }
        }
        m_state = pending ? kStateUpdatesFound : kStateUpToDate;
        break;
    }
    case 2:
    case 3:
        row.SetStatus(kStatusUpdateFail);
        break;
    case 4:
        row.SetProgress(lParam);
        break;
    default:
        break;
    }
}

// This relies on the status constants from waiting to updating being contiguous.
void UpdateList::ReleasePendingRows() {
    for (UpdateRowState& row : m_rows) {
        const int s = row.GetStatus();
        if (s >= kStatusDownloadWait && s <= kStatusUpdating) {
            row.SetStatus(kStatusNeedUpdate);
            row.SetChecked(false);
            row.SetCheckEnabled(true);
        }
    }
    m_currentRow = -1;
}

// A relative path is resolved against apiBase, and an absolute URL replaces it. An empty path
// would resolve to apiBase itself, which is why it is tested on its own. A rejected row becomes
// current and fails through report 2, so m_currentRow is left at the last rejected row.
std::vector<DownloadJob> UpdateList::TakeDownloadJobs(const std::string& apiBase) {
    std::vector<DownloadJob> jobs;
    for (int k = 0; k < RowCount(); ++k) {
        if (Row(k).GetStatus() != kStatusDownloadWait)
            continue;
        const UpdateResult& result = Result(k);
        const QUrl url = QUrl(QString::fromStdString(apiBase))
                             .resolved(QUrl(QString::fromStdString(Row(k).UserData())));
        const QString scheme = url.scheme().toLower();
        if (Row(k).UserData().empty() || !url.isValid() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
            result.installerPath.empty()) {
            m_currentRow = k;
            OnUpdateStatus(2, 0);
            continue;
        }
        DownloadJob job;
        job.row = k;
        job.url = url.toString(QUrl::FullyEncoded).toStdString();
        job.target = result.installerPath;
        job.expectedSize = result.packageSize;
        job.expectedSha256 = result.packageSha256;
        jobs.push_back(job);
    }
    return jobs;
}

void UpdateList::OnDownloadStarted(int row) {
    if (row < 0 || row >= RowCount())
        return;
    m_currentRow = row;
    Row(row).SetStatus(kStatusDownloading);
    m_state = kStateUpdating;
}

// A report from a row that is no longer current is ignored.
void UpdateList::OnDownloadProgress(int row, int percent) {
    if (row != m_currentRow)
        return;
    OnUpdateStatus(4, percent);
}

void UpdateList::OnDownloadFinished(int row, bool ok) {
    if (row < 0 || row >= RowCount())
        return;
    // The finished row becomes current so that report 2 fails this row and no other.
    m_currentRow = row;
    if (ok) {
        // downloaded, not installed: the row says so and keeps the version it offers
        UpdateRowState& done = Row(row);
        done.SetStatus(kStatusDownloadOk);
        done.SetChecked(false);
        done.SetCheckEnabled(false);
    } else {
        OnUpdateStatus(2, 0);
    }
}

// "Downloaded" wins over pending rows. Failed rows get their check box back so they can be tried
// again.
void UpdateList::OnDownloadsDone() {
    m_currentRow = -1;
    bool pending = false;
    bool downloaded = false;
    for (UpdateRowState& row : m_rows) {
        const int status = row.GetStatus();
        if (status == kStatusDownloadOk) {
            downloaded = true;
        } else if (status != kStatusUpdateOk && status != kStatusNoUpdate) {
            row.SetCheckEnabled(true);
            pending = true;
        }
    }
    m_state = downloaded ? kStateDownloaded : pending ? kStateUpdatesFound : kStateUpToDate;
}

} // namespace vpc::update
