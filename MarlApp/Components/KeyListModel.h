#pragma once

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace marl {

// A list of distinct keys for a view whose rows carry their own state (a card's draft): a new list
// is applied as removals, moves and insertions, so a row whose key stays keeps its delegate.
class KeyListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { KeyRole = Qt::UserRole + 1 };

    explicit KeyListModel(QObject *parent = nullptr);

    const QStringList &keys() const { return m_keys; }
    // Duplicates after the first are dropped.
    void setKeys(const QStringList &keys);
    int count() const { return int(m_keys.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QStringList m_keys;
};

} // namespace marl
