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

    // Keys that go, from the end so the rows ahead keep their places.
    for (int row = count() - 1; row >= 0; --row) {
        if (!seen.contains(m_keys.at(row))) {
            beginRemoveRows({}, row, row);
            m_keys.removeAt(row);
            endRemoveRows();
        }
    }
    // Then row by row: a key that stays is moved up to its place, a new one inserted there.
    for (int row = 0; row < wanted.size(); ++row) {
        const QString &key = wanted.at(row);
        if (row < count() && m_keys.at(row) == key)
            continue;
        const int from = int(m_keys.indexOf(key, row));
        if (from > row) {
            beginMoveRows({}, from, from, {}, row);
            m_keys.move(from, row);
            endMoveRows();
        } else {
            beginInsertRows({}, row, row);
            m_keys.insert(row, key);
            endInsertRows();
        }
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
