/*
 * Holds the feed's rows as a flat list model and updates it with the smallest row signals it can,
 * so views keep their delegates and scroll position. apply() compares new entries with the current
 * ones by id: if the places match it only replaces changed contents, otherwise it removes, then
 * moves or inserts, then updates contents. reset() swaps the whole list instead and makes views
 * start afresh.
 */
#include "Timeline/TimelineFeedModel.h"

#include <QHash>
#include <QSet>

namespace marl {

TimelineFeedModel::TimelineFeedModel(QObject *parent) : QAbstractListModel(parent) {}

QStringList TimelineFeedModel::ids() const
{
    QStringList out;
    out.reserve(m_entries.size());
    for (const auto &e : m_entries)
        out.append(e.id);
    return out;
}

// A linear search; -1 when the id is not in the list.
int TimelineFeedModel::indexOf(const QString &id) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).id == id)
            return int(i);
    }
    return -1;
}

void TimelineFeedModel::apply(QList<TimelineFeedEntry> input)
{
    // The usual poll: the same rows in the same places, some of them changed.
    bool samePlaces = input.size() == m_entries.size();
    // The sizes were compared first, so both lists have a row i; the loop stops at the first id
    // that differs.
    for (qsizetype i = 0; samePlaces && i < input.size(); ++i)
        samePlaces = input.at(i).id == m_entries.at(i).id;
    if (samePlaces) {
        for (int row = 0; row < count(); ++row) {
            if (m_entries.at(row) == input.at(row))
                continue;
            m_entries[row] = std::move(input[row]);
            const QModelIndex at = index(row);
            emit dataChanged(at, at);
        }
        return;
    }
    QList<TimelineFeedEntry> wanted;
    wanted.reserve(input.size());
    QHash<QString, qsizetype> wantedAt;
    for (auto &e : input) {
        // Of entries with the same id the first wins and later ones are dropped, as rows are
        // matched by id.
        if (wantedAt.contains(e.id))
            continue;
        // The id must be stored before the entry is moved from on the next line.
        wantedAt.insert(e.id, wanted.size());
        wanted.append(std::move(e));
    }
    const int before = count();

    // Backwards, so a removal does not shift rows still to be visited.
    for (int row = count() - 1; row >= 0; --row) {
        if (!wantedAt.contains(m_entries.at(row).id)) {
            beginRemoveRows({}, row, row);
            m_entries.removeAt(row);
            endRemoveRows();
        }
    }
    // Rows above this one are already final. From a, b, c to c, a, d: b is already removed, c
    // moves from 1 to 0, a stands right, and d is inserted at 2.
    for (int row = 0; row < wanted.size(); ++row) {
        const QString &id = wanted.at(row).id;
        if (row < count() && m_entries.at(row).id == id)
            continue;
        int from = -1;
        // Only later rows are searched, since the earlier ones are settled.
        for (int i = row + 1; i < count(); ++i) {
            if (m_entries.at(i).id == id) {
                from = i;
                break;
            }
        }
        if (from > row) {
            // The target is the row to insert before. For a move upwards that equals the final
            // row, so no offset is needed, and the list must change between begin and end.
            beginMoveRows({}, from, from, {}, row);
            m_entries.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, row, row);
            // Copied, not moved: the pass below still compares with wanted and would otherwise
            // find an emptied entry.
            m_entries.insert(row, wanted.at(row));
            endInsertRows();
        }
    }
    // Every row is in its place now; tell only those whose content changed.
    for (int row = 0; row < count(); ++row) {
        if (m_entries.at(row) == wanted.at(row))
            continue;
        m_entries[row] = std::move(wanted[row]);
        const QModelIndex at = index(row);
        emit dataChanged(at, at);
    }
    // Compared with the count at the start, so one removal and one insertion together stay silent.
    if (count() != before)
        emit countChanged();
}

void TimelineFeedModel::reset(QList<TimelineFeedEntry> entries)
{
    const int before = count();
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

int TimelineFeedModel::rowCount(const QModelIndex &parent) const
{
    // A list has no rows below its rows, so a valid parent gets 0.
    return parent.isValid() ? 0 : count();
}

QVariant TimelineFeedModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid, foreign and out-of-range indexes before the row is used to read the
    // list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TimelineFeedEntry &e = m_entries.at(index.row());
    switch (role) {
    case RowIdRole:
        return e.id;
    case KindRole:
        return e.kind;
    case FirstRole:
        return e.first;
    case LastRole:
        return e.last;
    case ExpandedRole:
        return e.expanded;
    case RowRole:
        return e.row;
    default:
        return {};
    }
}

QHash<int, QByteArray> TimelineFeedModel::roleNames() const
{
    // These names are what QML delegates bind to; a role missing here could not be reached by
    // name.
    return {{RowIdRole, QByteArrayLiteral("rowId")},   {KindRole, QByteArrayLiteral("kind")},
            {FirstRole, QByteArrayLiteral("first")},   {LastRole, QByteArrayLiteral("last")},
            {ExpandedRole, QByteArrayLiteral("expanded")}, {RowRole, QByteArrayLiteral("row")}};
}

} // namespace marl
