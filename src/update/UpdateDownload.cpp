/*
 * Fetches update packages over https into a QSaveFile, counting and hashing the bytes as they
 * arrive, and keeps a file only when its size and SHA-256 match. UpdateDownloadWorker runs
 * DownloadPackage for each job in turn on its own thread, with one HTTP client. The worker's
 * shared atomic stop flag is also the client's cancel flag and is checked inside every queued
 * call. So Stop aborts the transfer and also drops reports not yet delivered on the context's
 * thread.
 */
#include "UpdateDownload.h"

#include <QCryptographicHash>
#include <QMetaObject>
#include <QSaveFile>
#include <QUrl>

namespace vpc::update {

namespace {
constexpr int kCurlUnsupportedProtocol = 1; // CURLE_UNSUPPORTED_PROTOCOL
}

// Three checks run before anything is opened: target, digest and scheme. After the transfer,
// exactly one error is chosen in a fixed order: overrun, write failure, cancel, unreachable,
// redirect off https, other failure, short package, hash mismatch. Every failure after the file is
// opened, except a failed commit, ends in cancelWriting, so the target is left as it was.
DownloadOutcome DownloadPackage(CHttpClient& client, const std::string& url,
                                const std::filesystem::path& target, long long expectedSize,
                                const std::string& expectedSha256,
                                const std::function<void(int percent)>& progress) {
    DownloadOutcome outcome;
    if (target.empty()) {
        outcome.error = "there is no update folder to download into";
        return outcome;
    }
    if (expectedSha256.empty()) {
        outcome.error = "the update server gave no SHA-256 for the package, so it cannot be "
                        "verified: it was not downloaded";
        return outcome;
    }
    if (QUrl(QString::fromStdString(url))
            .scheme()
            .compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        outcome.error = "the package is not offered over https, so it cannot be verified: it "
                        "was not downloaded";
        return outcome;
    }
    // This stays set on the caller's client after the call returns.
    client.Settings().httpsOnly = true; // a redirect to plain http is refused too
    QSaveFile file(QString::fromStdString(target.string()));
    if (!file.open(QIODevice::WriteOnly)) {
        outcome.error = "cannot write " + target.string() + ": " + file.errorString().toStdString();
        return outcome;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // With no announced size, kMaxPackageSize is the limit. Returning false from the sink asks the
    // client to stop the transfer.
    const long long limit = expectedSize >= 0 ? expectedSize : kMaxPackageSize;
    long long received = 0;
    bool writeFailed = false;
    bool tooLarge = false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const auto sink = [&](std::span<const char> chunk) {
        received += static_cast<long long>(chunk.size());
        // The count is raised before the test, so the chunk that crosses the limit is neither
        // hashed nor written.
        if (received > limit) {
            tooLarge = true;
            return false;
        }
        hash.addData(QByteArrayView(chunk.data(), static_cast<qsizetype>(chunk.size())));
        if (file.write(chunk.data(), static_cast<qint64>(chunk.size())) !=
            static_cast<qint64>(chunk.size())) {
            writeFailed = true;
            return false;
        }
        return true;
    };
    const bool fetched = client.Download(url, sink, progress);
    const HttpOutcome& http = client.LastOutcome();
    if (tooLarge) {
        outcome.error = "the package is larger than announced";
    } else if (writeFailed) {
        outcome.error = "cannot write " + target.string() + ": " + file.errorString().toStdString();
    } else if (http.cancelled) {
        outcome.error = "the download was cancelled";
    } else if (!http.sent) {
        outcome.error = "the update server cannot be reached";
    } else if (!fetched && http.curlCode == kCurlUnsupportedProtocol) {
        outcome.error = "the package was redirected away from https, so it cannot be verified";
    } else if (!fetched) {
        outcome.error = "the download failed (HTTP status " + std::to_string(http.statusCode) +
                        ", transfer error " + std::to_string(http.curlCode) + ")";
    } else if (expectedSize >= 0 && received != expectedSize) {
        outcome.error = "the package is shorter than announced";
    } else if (hash.result().toHex().toStdString() != expectedSha256) {
        outcome.error = "the package's SHA-256 does not match: it is corrupted or forged";
    } else if (!file.commit()) {
        outcome.error = "cannot save " + target.string() + ": " + file.errorString().toStdString();
        return outcome;
    } else {
        outcome.ok = true;
        return outcome;
    }
    file.cancelWriting();
    return outcome;
}

UpdateDownloadWorker::UpdateDownloadWorker(QObject* context, Receiver receiver, std::string caFile)
    : m_context(context), m_receiver(std::move(receiver)), m_caFile(std::move(caFile)) {}

UpdateDownloadWorker::~UpdateDownloadWorker() {
    Stop();
}

// A thread that has finished but was not stopped is still joinable, so Stop must come before a
// second Start. The flag is cleared before the thread exists, so Run never sees an old stop.
bool UpdateDownloadWorker::Start(std::vector<DownloadJob> jobs) {
    if (m_thread.joinable() || m_context == nullptr)
        return false;
    *m_stop = false;
    m_thread = std::thread([this, jobs = std::move(jobs)]() mutable { Run(std::move(jobs)); });
    return true;
}

void UpdateDownloadWorker::Stop() {
    *m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// The flag is tested here and again on the context's thread, because Stop can come between queuing
// and delivery. The call holds its own shared_ptr, so the flag outlives the worker if the call
// runs after it is destroyed.
void UpdateDownloadWorker::Post(std::function<void()> call) {
    if (*m_stop)
        return;
    QMetaObject::invokeMethod(
        m_context,
        [call = std::move(call), stop = m_stop] {
            if (!stop->load())
                call();
        },
        Qt::QueuedConnection);
}

// The client lives only on this thread. Its cancel flag points into m_stop, which the join in Stop
// keeps alive. Each posted call copies the Receiver. allDone is posted only when every job has
// been tried, never after an early stop.
void UpdateDownloadWorker::Run(std::vector<DownloadJob> jobs) {
    CHttpClient client;
    client.SetCancelFlag(m_stop.get());
    client.Settings().caFile = m_caFile;
    for (const DownloadJob& job : jobs) {
        if (*m_stop)
            return;
        const Receiver& r = m_receiver;
        Post([r, row = job.row] {
            if (r.started)
                r.started(row);
        });
        const DownloadOutcome outcome =
            DownloadPackage(client, job.url, job.target, job.expectedSize, job.expectedSha256,
                            [this, r, row = job.row](int percent) {
                                Post([r, row, percent] {
                                    if (r.progress)
                                        r.progress(row, percent);
                                });
                            });
        Post([r, row = job.row, outcome] {
            if (r.finished)
                r.finished(row, outcome);
        });
    }
    Post([r = m_receiver] {
        if (r.allDone)
            r.allDone();
    });
}

} // namespace vpc::update
