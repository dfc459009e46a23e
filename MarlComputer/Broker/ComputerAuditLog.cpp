#include "Broker/ComputerAuditLog.h"

#include "Runtime/IsoDate.h"
#include "Runtime/PrivateFiles.h"
#include "Runtime/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcComputerAudit, "com.marlworks.marl.mac.computer-use")

namespace marl {

namespace {

void reportFailure(const QString &reason)
{
    qCWarning(lcComputerAudit).noquote() << QStringLiteral("Marl: could not append to computer-use.log: %1").arg(reason);
}

// One whole line or nothing: a write the disk cuts short is cut back to where the file ended, and a
// file that ends inside a line (cut by an older run or a crash) gets the entry on a line of its own,
// so no entry is ever glued onto a half line.
bool appendToExisting(const QString &path, const QByteArray &line, QString &reason)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const off_t end = ::lseek(fd, 0, SEEK_END);
    char last = '\n';
    if (end > 0 && ::pread(fd, &last, 1, end - 1) != 1)
        last = '\n';
    const QByteArray out = last == '\n' ? line : '\n' + line;
    const char *p = out.constData();
    qsizetype left = out.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            reason = QString::fromLocal8Bit(std::strerror(errno));
            if (end >= 0 && left < out.size() && ::ftruncate(fd, end) != 0)
                reason += QStringLiteral("; the cut line stays");
            ::close(fd);
            return false;
        }
        p += n;
        left -= n;
    }
    ::close(fd);
    return true;
}

} // namespace

ComputerAuditLog::Entry ComputerAuditLog::Entry::make(QString id, QDateTime at, QString op,
                                                      std::optional<QString> taskId, std::optional<QString> app,
                                                      QString outcome, qint64 durationMs, const QString &summary)
{
    return Entry{std::move(id), std::move(at), std::move(op), std::move(taskId), std::move(app), std::move(outcome),
                 durationMs,
                 summary.size() <= summaryLimit ? summary : text::graphemePrefix(summary, summaryLimit)};
}

QByteArray ComputerAuditLog::Entry::encode() const
{
    QByteArray out;
    out.reserve(160 + summary.size());
    const auto member = [&out](const char *key, const QString &value) {
        out.append(out.isEmpty() ? "{\"" : ",\"").append(key).append("\":");
        ComputerJSON::encodeString(out, value, true);
    };
    member("id", id);
    member("at", iso8601::format(at));
    member("op", op);
    if (taskId)
        member("taskId", *taskId);
    if (app)
        member("app", *app);
    member("outcome", outcome);
    out.append(",\"durationMs\":").append(QByteArray::number(durationMs));
    member("summary", summary);
    out.append('}');
    return out;
}

std::optional<ComputerAuditLog::Entry> ComputerAuditLog::Entry::decode(const ComputerJSON &json)
{
    const auto text = [&json](const char *key) -> std::optional<QString> {
        const ComputerJSON *v = json[QString::fromLatin1(key)];
        return v ? v->stringValue() : std::nullopt;
    };
    const auto id = text("id");
    const auto at = text("at");
    const auto op = text("op");
    const auto outcome = text("outcome");
    const auto summary = text("summary");
    const ComputerJSON *duration = json[QStringLiteral("durationMs")];
    const std::optional<qint64> durationMs = duration ? duration->intValue() : std::nullopt;
    if (!id || !at || !op || !outcome || !summary || !durationMs)
        return std::nullopt;
    const auto date = iso8601::parse(*at);
    if (!date)
        return std::nullopt;
    const ComputerJSON *taskId = json[QStringLiteral("taskId")];
    const ComputerJSON *app = json[QStringLiteral("app")];
    if ((taskId && !taskId->string()) || (app && !app->string()))
        return std::nullopt;
    return Entry{*id, *date, *op, taskId ? taskId->stringValue() : std::nullopt, app ? app->stringValue() : std::nullopt,
                 *outcome, *durationMs, *summary};
}

ComputerAuditLog::ComputerAuditLog(std::optional<QString> path) : m_path(std::move(path)) {}

QString ComputerAuditLog::defaultPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/Marl/computer-use.log");
}

std::vector<ComputerAuditLog::Entry> ComputerAuditLog::entries() const
{
    std::lock_guard guard(m_lock);
    return {m_recent.begin(), m_recent.end()};
}

void ComputerAuditLog::setListener(Listener listener)
{
    std::lock_guard guard(m_lock);
    m_listener = std::move(listener);
}

void ComputerAuditLog::record(const Entry &entry)
{
    // One record at a time, in order; the listener runs outside m_lock, so it may read the log
    // (or wait for someone who does) without deadlocking this thread.
    std::lock_guard turn(m_recording);
    Listener listener;
    std::vector<Entry> recent;
    {
        std::lock_guard guard(m_lock);
        m_recent.push_back(entry);
        while (m_recent.size() > memoryLimit)
            m_recent.pop_front();
        listener = m_listener;
        if (listener)
            recent.assign(m_recent.begin(), m_recent.end());
    }
    if (listener)
        listener(recent);
    if (!m_path)
        return;
    append(entry.encode() + '\n');
}

void ComputerAuditLog::append(const QByteArray &line)
{
    const QString &path = *m_path;
    // Created private from the start: the folder 0700, the file 0600.
    if (const auto made = files::ensurePrivateDirectory(QFileInfo(path).absolutePath()); !made) {
        reportFailure(made.error().message());
        return;
    }
    const QFileInfo info(path);
    if (info.exists() && info.size() > fileLimit) {
        const QString previous = path + QStringLiteral(".1");
        QFile::remove(previous);
        QFile::rename(path, previous);
    }
    QString reason;
    if (QFileInfo::exists(path)) {
        if (!appendToExisting(path, line, reason))
            reportFailure(reason);
        return;
    }
    if (const auto written = files::writeAtomically(path, line, true); !written)
        reportFailure(written.error().message());
}

} // namespace marl
