#include "Components/KeyListModel.h"

#include <QSet>

namespace marl {

KeyListModel::KeyListModel(QObject *parent) : QAbstractListModel(parent) {}

void KeyListModel::setKeys(const QStringList &input)
{
    QStringList wanted;
    QSet<QString> seen;
    for (const QString &key : input) {
        if (!seen.contains(key)) {
            seen.insert(key);
            wanted.append(key);
        }
    }
    if (wanted == m_keys)
        return;
    const int before = count();

    // Keys that go, from the end so the rows ahead keep their places; neighbours go together, so
    // a list replaced whole (another chat opened) is one removal, not one for each row.
    for (int last = count() - 1; last >= 0; --last) {
        if (seen.contains(m_keys.at(last)))
            continue;
        int first = last;
        while (first > 0 && !seen.contains(m_keys.at(first - 1)))
            --first;
        beginRemoveRows({}, first, last);
        m_keys.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
    // Then row by row: a key that stays is moved up to its place, new ones inserted there, a run
    // of them at once.
    QSet<QString> kept(m_keys.cbegin(), m_keys.cend());
    for (int row = 0; row < wanted.size(); ++row) {
        const QString &key = wanted.at(row);
        if (row < count() && m_keys.at(row) == key)
            continue;
        if (kept.contains(key)) {
            const int from = int(m_keys.indexOf(key, row));
            beginMoveRows({}, from, from, {}, row);
            m_keys.move(from, row);
            endMoveRows();
            continue;
        }
        int end = row + 1;
        while (end < wanted.size() && !kept.contains(wanted.at(end)))
            ++end;
        beginInsertRows({}, row, end - 1);
        for (int at = row; at < end; ++at)
            m_keys.insert(at, wanted.at(at));
        endInsertRows();
        row = end - 1;
    }
    if (count() != before)
        emit countChanged();
}

int KeyListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant KeyListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != KeyRole)
        return {};
    return m_keys.at(index.row());
}

QHash<int, QByteArray> KeyListModel::roleNames() const
{
    return {{KeyRole, QByteArrayLiteral("key")}};
}

} // namespace marl
