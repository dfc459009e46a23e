// Recorded sessions of real programs (bash with readline, vim, less, top, tmux, git, python; made
// with tools/record-terminal-session) fed to the terminal screen in several chunkings and to
// libvterm, compared cell by cell: text, width, style and colours, and the cursor. The screen
// must not change with the chunking; where it differs from libvterm the cell is reported, unless
// one of libvterm's own known faults listed below explains it.
#include "Terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <vterm.h>

#include <functional>
#include <iostream>
#include <memory>

namespace marl {
namespace {

// What one cell shows, in a form both engines can be read into.
struct Shown {
    QString text; // empty for a blank
    int width = 1; // 0 for the cell a wide character covers
    std::uint32_t foreground = 0, background = 0; // TerminalGrid's encoding
    bool bold = false, italic = false, underline = false, strike = false, reverse = false, concealed = false;
    bool operator==(const Shown &) const = default;
};

QString describe(const Shown &s)
{
    return QStringLiteral("'%1' w%2 fg%3 bg%4%5%6%7%8%9%10")
        .arg(s.text)
        .arg(s.width)
        .arg(s.foreground, 0, 16)
        .arg(s.background, 0, 16)
        .arg(s.bold ? " bold" : "", s.italic ? " italic" : "", s.underline ? " underline" : "", s.strike ? " strike" : "",
             s.reverse ? " reverse" : "", s.concealed ? " concealed" : "");
}

struct Snapshot {
    int rows = 0, columns = 0;
    std::vector<Shown> cells;
    int cursorRow = 0, cursorColumn = 0;
    const Shown &at(int r, int c) const { return cells[std::size_t(r * columns + c)]; }
};

Snapshot ours(const TerminalScreen &screen)
{
    Snapshot out{screen.rows(), screen.columns(), {}, screen.cursor().row, screen.cursor().column};
    for (int r = 0; r < screen.rows(); ++r) {
        const TerminalCell *line = screen.cells(r);
        for (int c = 0; c < screen.columns(); ++c) {
            const TerminalCell &cell = line[c];
            Shown s;
            s.width = cell.width;
            if (cell.width != 0) {
                for (const char32_t point : cell.chars) {
                    if (point)
                        s.text += QString::fromUcs4(&point, 1);
                }
            }
            s.foreground = cell.foreground;
            s.background = cell.background;
            s.bold = cell.flags & TerminalCell::bold;
            s.italic = cell.flags & TerminalCell::italic;
            s.underline = cell.flags & TerminalCell::underline;
            s.strike = cell.flags & TerminalCell::strike;
            s.reverse = cell.flags & TerminalCell::reverse;
            s.concealed = cell.flags & TerminalCell::concealed;
            out.cells.push_back(s);
        }
    }
    return out;
}

std::uint32_t colour(const VTermColor &c, bool foreground)
{
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c))
        return 0;
    if (VTERM_COLOR_IS_INDEXED(&c))
        return TerminalGrid::indexed(c.indexed.idx);
    return TerminalGrid::direct(c.rgb.red, c.rgb.green, c.rgb.blue);
}

class Vterm {
public:
    Vterm(int rows, int columns) : m_vt(vterm_new(rows, columns), vterm_free), m_rows(rows), m_columns(columns)
    {
        vterm_set_utf8(m_vt.get(), 1);
        m_screen = vterm_obtain_screen(m_vt.get());
        vterm_screen_enable_altscreen(m_screen, 1);
        vterm_screen_reset(m_screen, 1);
    }
    void write(const QByteArray &bytes) { vterm_input_write(m_vt.get(), bytes.constData(), std::size_t(bytes.size())); }

    Snapshot snapshot() const
    {
        VTermPos cursor{};
        vterm_state_get_cursorpos(vterm_obtain_state(m_vt.get()), &cursor);
        Snapshot out{m_rows, m_columns, {}, cursor.row, cursor.col};
        for (int r = 0; r < m_rows; ++r) {
            bool covered = false;
            for (int c = 0; c < m_columns; ++c) {
                VTermScreenCell cell{};
                vterm_screen_get_cell(m_screen, VTermPos{r, c}, &cell);
                Shown s;
                s.width = covered ? 0 : cell.width;
                covered = !covered && cell.width == 2;
                if (s.width != 0) {
                    for (const std::uint32_t point : cell.chars) {
                        if (!point || point == std::uint32_t(-1))
                            break;
                        const char32_t c32 = point;
                        s.text += QString::fromUcs4(&c32, 1);
                    }
                }
                s.foreground = colour(cell.fg, true);
                s.background = colour(cell.bg, false);
                s.bold = cell.attrs.bold;
                s.italic = cell.attrs.italic;
                s.underline = cell.attrs.underline != 0;
                s.strike = cell.attrs.strike;
                s.reverse = cell.attrs.reverse;
                out.cells.push_back(s);
            }
        }
        return out;
    }

private:
    std::unique_ptr<VTerm, void (*)(VTerm *)> m_vt;
    VTermScreen *m_screen = nullptr;
    int m_rows, m_columns;
};

// Columns libvterm gives one code point on its own.
int vtermWidth(char32_t point)
{
    Vterm probe(1, 8);
    probe.write(QString::fromUcs4(&point, 1).toUtf8());
    return probe.snapshot().at(0, 0).width;
}

// libvterm's own faults: where a row differs because of one of them, the rest of that row is
// excused (and named in the output).
struct Known {
    const char *reason;
    // Whether the fault explains a difference at `column` of this row.
    std::function<bool(const Snapshot &ours, int row, int column)> explains;
};

const std::vector<Known> &knownFaults()
{
    static const std::vector<Known> faults{
        // Its width table is its own: a character the C library (and so the shell's programs)
        // counts as wide, libvterm may count as narrow, and the rest of the row moves.
        {"libvterm's own character widths",
         [](const Snapshot &o, int row, int column) {
             for (int c = 0; c <= column; ++c) {
                 const Shown &cell = o.at(row, c);
                 if (cell.width == 2 && !cell.text.isEmpty() && vtermWidth(cell.text.toUcs4().constFirst()) != 2)
                     return true;
             }
             return false;
         }},
    };
    return faults;
}

QStringList sessions()
{
    return QDir(QStringLiteral(MARL_TERMINAL_SESSIONS)).entryList({QStringLiteral("*.vt")}, QDir::Files, QDir::Name);
}

class RecordedSession : public testing::TestWithParam<QString> {};

TEST_P(RecordedSession, MatchesLibvtermCellByCellInEveryChunking)
{
    const QString name = GetParam();
    const QRegularExpressionMatch size = QRegularExpression(QStringLiteral("\\.(\\d+)x(\\d+)\\.vt$")).match(name);
    ASSERT_TRUE(size.hasMatch()) << "a session's file name gives its rows and columns";
    const int rows = size.captured(1).toInt();
    const int columns = size.captured(2).toInt();
    QFile file(QStringLiteral(MARL_TERMINAL_SESSIONS) + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_FALSE(bytes.isEmpty());

    // Compared at the first line end after each quarter of the session, and at its end (libvterm
    // cannot stop inside a character: it writes a replacement for the part it has).
    std::vector<qsizetype> checkpoints;
    for (int quarter = 1; quarter <= 4; ++quarter) {
        const qsizetype lineEnd = bytes.indexOf('\n', bytes.size() * quarter / 4);
        const qsizetype point = quarter == 4 || lineEnd < 0 ? bytes.size() : lineEnd + 1;
        if (checkpoints.empty() || point > checkpoints.back())
            checkpoints.push_back(point);
    }

    Vterm reference(rows, columns);
    std::vector<Snapshot> theirs;
    qsizetype fed = 0;
    for (const qsizetype point : checkpoints) {
        reference.write(bytes.mid(fed, point - fed));
        fed = point;
        theirs.push_back(reference.snapshot());
    }

    std::vector<Snapshot> firstChunking;
    for (const int chunk : {int(bytes.size()), 1, 3, 7, 64, 4096}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk) + " bytes");
        TerminalScreen screen(rows, columns);
        std::vector<Snapshot> mine;
        qsizetype at = 0;
        for (const qsizetype point : checkpoints) {
            while (at < point) {
                const qsizetype n = std::min<qsizetype>(chunk, point - at);
                screen.write(bytes.constData() + at, std::size_t(n));
                at += n;
            }
            mine.push_back(ours(screen));
        }
        if (firstChunking.empty()) {
            firstChunking = mine;
        } else {
            for (std::size_t i = 0; i < mine.size(); ++i) {
                EXPECT_EQ(mine[i].cells, firstChunking[i].cells) << "the screen changes with the chunking at checkpoint " << i;
                EXPECT_EQ(mine[i].cursorRow, firstChunking[i].cursorRow);
                EXPECT_EQ(mine[i].cursorColumn, firstChunking[i].cursorColumn);
            }
            continue;
        }
        QStringList differing;
        QStringList used;
        for (std::size_t i = 0; i < mine.size(); ++i) {
            const Snapshot &o = mine[i];
            const Snapshot &t = theirs[i];
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < columns; ++c) {
                    // libvterm keeps no concealed attribute.
                    Shown mineShown = o.at(r, c);
                    mineShown.concealed = false;
                    if (mineShown == t.at(r, c))
                        continue;
                    const auto fault = std::ranges::find_if(knownFaults(), [&](const Known &k) { return k.explains(o, r, c); });
                    if (fault != knownFaults().end()) {
                        if (!used.contains(QLatin1String(fault->reason)))
                            used.append(QLatin1String(fault->reason));
                        break; // the rest of the row follows from it
                    }
                    differing.append(QStringLiteral("checkpoint %1 row %2 column %3: ours %4, libvterm %5")
                                         .arg(i)
                                         .arg(r)
                                         .arg(c)
                                         .arg(describe(o.at(r, c)), describe(t.at(r, c))));
                }
            }
            const bool cursorExcused = o.cursorRow == t.cursorRow && std::ranges::any_of(knownFaults(), [&](const Known &k) {
                return k.explains(o, o.cursorRow, std::min(o.cursorColumn, columns - 1));
            });
            if (!cursorExcused) {
                EXPECT_EQ(QStringLiteral("%1,%2").arg(o.cursorRow).arg(o.cursorColumn),
                          QStringLiteral("%1,%2").arg(t.cursorRow).arg(t.cursorColumn))
                    << "the cursor at checkpoint " << i;
            }
        }
        EXPECT_TRUE(differing.isEmpty()) << differing.size() << " cells differ:\n"
                                         << differing.mid(0, 40).join(u'\n').toStdString();
        if (!used.isEmpty())
            std::cout << name.toStdString() << ": excused " << used.join(QStringLiteral(", ")).toStdString() << '\n';
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, RecordedSession, testing::ValuesIn([] {
                             const QStringList all = sessions();
                             return std::vector<QString>(all.begin(), all.end());
                         }()),
                         [](const testing::TestParamInfo<QString> &info) {
                             QString n = info.param;
                             n.chop(3);
                             return n.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_")).toStdString();
                         });

} // namespace
} // namespace marl
