#include "Terminal/SharedTerminalScreen.h"

#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <thread>

namespace marl {

namespace {

// The parser gives the lock up this often, so a key or a copy waits for one slice, not a read.
constexpr qsizetype slice = 16 * 1024;
// Output read and not yet parsed beyond this holds the reading thread, and so the program.
constexpr qsizetype pendingLimit = 1024 * 1024;

} // namespace

struct SharedTerminalScreen::Shared {
    Shared(int rows, int columns) : screen(rows, columns)
    {
        screen.onOutput = [this](const QByteArray &bytes) { *sink += bytes; };
        screen.onBell = [this] { ++bells; };
    }

    // The reading thread hands its output over here and goes on reading while it is parsed.
    void receive(const QByteArray &bytes)
    {
        QMutexLocker lock(&queueMutex);
        while (pending.size() >= pendingLimit && !closed)
            taken.wait(&queueMutex);
        if (closed)
            return;
        if (pending.isEmpty())
            pending = bytes;
        else
            pending += bytes;
        arrived.wakeOne();
    }

    void parseLoop()
    {
        for (;;) {
            QByteArray next;
            {
                QMutexLocker lock(&queueMutex);
                while (pending.isEmpty() && !closed)
                    arrived.wait(&queueMutex);
                if (closed)
                    return;
                next = std::exchange(pending, {});
                parsing = true;
                taken.wakeAll();
            }
            write(next);
            QMutexLocker lock(&queueMutex);
            parsing = false;
            taken.wakeAll();
        }
    }

    // Waits until what was read so far is parsed.
    void flush()
    {
        QMutexLocker lock(&queueMutex);
        while ((parsing || !pending.isEmpty()) && !closed)
            taken.wait(&queueMutex);
    }

    void stopParsing()
    {
        {
            QMutexLocker lock(&queueMutex);
            closed = true;
            arrived.wakeAll();
            taken.wakeAll();
        }
        if (parser.joinable())
            parser.join();
    }

    void write(const QByteArray &bytes)
    {
        for (qsizetype at = 0; at < bytes.size() && !closed; at += slice) {
            const qsizetype size = std::min(slice, bytes.size() - at);
            QMutexLocker lock(&mutex);
            screen.write(bytes.constData() + at, std::size_t(size));
            parsed.fetch_add(size, std::memory_order_relaxed);
        }
        QMutexLocker lock(&mutex);
        if (!receiver || reported)
            return;
        reported = true;
        SharedTerminalScreen *to = receiver;
        if (QThread::currentThread() == to->thread()) {
            lock.unlock();
            to->report();
        } else {
            // Posted while the lock keeps the receiver alive; dropped if it goes first.
            QMetaObject::invokeMethod(to, [to] { to->report(); }, Qt::QueuedConnection);
        }
    }

    QMutex mutex;
    TerminalScreen screen;
    QByteArray answers;         // the screen's answers to the program, not yet sent
    QByteArray *sink = &answers; // where the screen's bytes go
    int bells = 0;
    SharedTerminalScreen *receiver = nullptr; // null once it is gone
    bool reported = false;                    // a report waits on the main thread
    std::atomic<qint64> parsed = 0;

    // Output between the reading thread and the parsing one.
    QMutex queueMutex;
    QWaitCondition arrived;
    QWaitCondition taken;
    QByteArray pending;
    bool parsing = false;
    std::atomic<bool> closed = false;
    std::thread parser;
};

SharedTerminalScreen::SharedTerminalScreen(PseudoTerminal &terminal, int rows, int columns, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>(rows, columns))
{
    const TerminalScreen &screen = m_shared->screen;
    m_foreground = screen.defaultForeground();
    m_background = screen.defaultBackground();
    for (int i = 0; i < int(m_palette.size()); ++i)
        m_palette[std::size_t(i)] = screen.resolve(TerminalGrid::indexed(i), true);
    m_shared->receiver = this;
    sync();
    // The slots keep the shared state while they run.
    if (terminal.readOnOwnThread()) {
        // Read on the terminal's thread, parsed on one of the screen's own, so reading never waits for a parse.
        m_shared->parser = std::thread([shared = m_shared.get()] { shared->parseLoop(); });
        connect(&terminal, &PseudoTerminal::output, this,
                [shared = m_shared](const QByteArray &bytes) { shared->receive(bytes); }, Qt::DirectConnection);
        // The terminal reports its end after its last output; connected before anyone else hears
        // of the end, this has that output parsed first.
        connect(&terminal, &PseudoTerminal::finished, this, [this] { m_shared->flush(); });
        connect(&terminal, &PseudoTerminal::failedToStart, this, [this] { m_shared->flush(); });
    } else {
        connect(&terminal, &PseudoTerminal::output, this,
                [shared = m_shared](const QByteArray &bytes) { shared->write(bytes); }, Qt::DirectConnection);
    }
}

SharedTerminalScreen::~SharedTerminalScreen()
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->receiver = nullptr;
    }
    m_shared->stopParsing();
}

void SharedTerminalScreen::write(const QByteArray &bytes)
{
    m_shared->write(bytes);
}

qint64 SharedTerminalScreen::parsedBytes() const
{
    return m_shared->parsed.load(std::memory_order_relaxed);
}

void SharedTerminalScreen::report()
{
    QByteArray answers;
    int bells = 0;
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->reported = false;
        answers = std::exchange(m_shared->answers, {});
        bells = std::exchange(m_shared->bells, 0);
    }
    send(std::move(answers));
    // Bells that arrive together ring once.
    if (bells > 0 && onBell)
        onBell();
    emit changed();
}

void SharedTerminalScreen::copyLocked()
{
    const TerminalScreen &screen = m_shared->screen;
    auto [first, last] = m_shared->screen.takeChangedRows();
    if (screen.rows() != m_rows || screen.columns() != m_columns) {
        m_rows = screen.rows();
        m_columns = screen.columns();
        m_cells.assign(std::size_t(m_rows) * std::size_t(m_columns), TerminalCell{});
        m_wrapped.assign(std::size_t(m_rows), 0);
        // Rows changed before are gone or moved: all of the new ones are.
        first = m_firstChanged = 0;
        last = m_lastChanged = m_rows - 1;
    }
    m_cursor = screen.cursor();
    if (first < 0)
        return;
    for (int row = first; row <= last; ++row) {
        std::copy_n(screen.cells(row), m_columns, m_cells.begin() + std::ptrdiff_t(row) * m_columns);
        m_wrapped[std::size_t(row)] = screen.wrapped(row);
    }
    m_firstChanged = m_firstChanged < 0 ? first : std::min(m_firstChanged, first);
    m_lastChanged = std::max(m_lastChanged, last);
}

void SharedTerminalScreen::sync()
{
    QMutexLocker lock(&m_shared->mutex);
    copyLocked();
}

qint64 SharedTerminalScreen::resize(int rows, int columns)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->screen.resize(rows, columns);
    copyLocked();
    return m_shared->parsed.load(std::memory_order_relaxed);
}

std::pair<int, int> SharedTerminalScreen::takeChangedRows()
{
    sync();
    return {std::exchange(m_firstChanged, -1), std::exchange(m_lastChanged, -1)};
}

QString SharedTerminalScreen::rowText(int row, int from, int to) const
{
    if (row < 0 || row >= m_rows)
        return {};
    return TerminalScreen::rowText(cells(row), m_columns, from, to);
}

QString SharedTerminalScreen::text(QPoint from, QPoint to) const
{
    QString out;
    const int last = std::min(to.y(), m_rows - 1);
    for (int row = std::max(0, from.y()); row <= last; ++row) {
        const bool ends = row == last;
        const bool continues = !ends && wrapped(row);
        out += TerminalScreen::rowText(cells(row), m_columns, row == from.y() ? from.x() : 0,
                                       ends ? to.x() : m_columns - 1, continues);
        if (!ends && !continues)
            out += QLatin1Char('\n');
    }
    return out;
}

SharedTerminalScreen::Rgb SharedTerminalScreen::resolve(std::uint32_t value, bool foreground) const
{
    switch (value >> 24) {
    case 1: return m_palette[value & 0xff];
    case 2: return {std::uint8_t(value >> 16), std::uint8_t(value >> 8), std::uint8_t(value)};
    default: return foreground ? m_foreground : m_background;
    }
}

void SharedTerminalScreen::setDefaultColors(Rgb foreground, Rgb background)
{
    m_foreground = foreground;
    m_background = background;
    QMutexLocker lock(&m_shared->mutex);
    m_shared->screen.setDefaultColors(foreground, background);
    copyLocked();
}

template <typename Encode>
void SharedTerminalScreen::type(Encode encode)
{
    QByteArray bytes;
    {
        QMutexLocker lock(&m_shared->mutex);
        // Answers the screen gave before go first.
        bytes = std::exchange(m_shared->answers, {});
        m_shared->sink = &bytes;
        encode(m_shared->screen);
        m_shared->sink = &m_shared->answers;
    }
    send(std::move(bytes));
}

void SharedTerminalScreen::key(TerminalScreen::Key key, int modifiers)
{
    type([&](TerminalScreen &screen) { screen.key(key, modifiers); });
}

void SharedTerminalScreen::character(char32_t c, int modifiers)
{
    type([&](TerminalScreen &screen) { screen.character(c, modifiers); });
}

void SharedTerminalScreen::paste(const QString &text)
{
    type([&](TerminalScreen &screen) { screen.paste(text); });
}

void SharedTerminalScreen::send(QByteArray bytes)
{
    if (!bytes.isEmpty() && onOutput)
        onOutput(bytes);
}

} // namespace marl
