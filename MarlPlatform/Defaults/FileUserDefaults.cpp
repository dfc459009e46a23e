#include "Defaults/FileUserDefaults.h"

#include "Logging/Logging.h"
#include "Paths/AppPaths.h"
#include "Runtime/Clock.h"
#include "Runtime/PrivateFiles.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace marl {

namespace {

constexpr qint64 maxFileBytes = 32 * 1024 * 1024;

} // namespace

namespace {
UserDefaults *g_standardOverride = nullptr;
} // namespace

UserDefaults &UserDefaults::standard()
{
    if (g_standardOverride)
        return *g_standardOverride;
    // Lives for the process; its destructor writes what is still pending at exit.
    static FileUserDefaults defaults(FileUserDefaults::standardPath(AppPaths::current()));
    return defaults;
}

void UserDefaults::setStandard(UserDefaults *defaults)
{
    g_standardOverride = defaults;
}

FileUserDefaults::FileUserDefaults(QString path, QObject *parent) : FileUserDefaults(std::move(path), Clock::system(), parent) {}

FileUserDefaults::FileUserDefaults(QString path, Clock &clock, QObject *parent)
    : UserDefaults(parent)
    , m_path(std::move(path))
    , m_clock(clock)
{
    m_writeTimer.setSingleShot(true);
    m_writeTimer.setInterval(0);
    connect(&m_writeTimer, &QTimer::timeout, this, [this] { sync(); });
    load();
}

FileUserDefaults::~FileUserDefaults()
{
    m_writeTimer.stop();
    cancelRetry();
    if (m_dirty)
        write();
}

QString FileUserDefaults::standardPath(const AppPaths &paths)
{
    return paths.configDirectory() + QStringLiteral("/defaults.json");
}

void FileUserDefaults::load()
{
    if (!QFileInfo::exists(m_path))
        return;
    const auto bytes = files::readAtMost(m_path, maxFileBytes);
    std::optional<defaults_format::Contents> contents;
    if (bytes)
        contents = defaults_format::read(*bytes);
    if (contents) {
        m_contents = std::move(*contents);
        if (!m_contents.unreadable.isEmpty())
            qCWarning(logApp) << "user defaults: kept" << m_contents.unreadable.size() << "entries this version cannot read";
        return;
    }
    // Start empty, but keep the unreadable file beside the new one instead of overwriting it.
    const QString aside = m_path + QStringLiteral(".unreadable");
    const auto copy = [&aside](int index) { return index == 0 ? aside : aside + QLatin1Char('.') + QString::number(index); };
    QFile::remove(copy(keptUnreadableFiles - 1));
    for (int index = keptUnreadableFiles - 1; index > 0; --index)
        QFile::rename(copy(index - 1), copy(index));
    if (QFile::rename(m_path, aside))
        qCWarning(logApp) << "user defaults: the file could not be read; it was moved to" << aside;
    else
        qCWarning(logApp) << "user defaults: the file could not be read nor moved aside";
}

bool FileUserDefaults::store(const QString &key, const QVariant &value)
{
    bool changed;
    if (!value.isValid()) {
        changed = m_contents.values.remove(key) > 0;
        changed = m_contents.unreadable.contains(key) || changed;
        m_contents.unreadable.remove(key);
    } else {
        const auto it = m_contents.values.constFind(key);
        changed = it == m_contents.values.constEnd() || !identical(it.value(), value);
        if (changed)
            m_contents.values.insert(key, value);
        if (m_contents.unreadable.contains(key)) {
            m_contents.unreadable.remove(key);
            changed = true;
        }
    }
    if (changed) {
        m_dirty = true;
        m_writeTimer.start();
    }
    return changed;
}

bool FileUserDefaults::sync()
{
    m_writeTimer.stop();
    if (!m_dirty) {
        cancelRetry();
        return true;
    }
    if (!write()) {
        // A change while a retry waits keeps that retry's time.
        if (m_retry == 0) {
            m_retry = m_clock.schedule(m_retryDelay, [this] {
                m_retry = 0;
                sync();
            });
            m_retryDelay = std::min(m_retryDelay * 2, lastRetry);
        }
        if (!std::exchange(m_failing, true))
            emit saveFailed();
        return false;
    }
    cancelRetry();
    m_failing = false;
    m_retryDelay = firstRetry;
    return true;
}

bool FileUserDefaults::write()
{
    const QString folder = QFileInfo(m_path).absolutePath();
    auto written = files::ensurePrivateDirectory(folder);
    if (written)
        written = files::writeAtomically(m_path, defaults_format::write(m_contents), true);
    if (!written) {
        qCWarning(logApp) << "user defaults: could not write the file:" << written.error().message();
        return false;
    }
    m_dirty = false;
    return true;
}

void FileUserDefaults::cancelRetry()
{
    if (const quint64 retry = std::exchange(m_retry, 0))
        m_clock.cancel(retry);
}

} // namespace marl
