#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>
#include <QVariantMap>

namespace marl {

// One row of the feed as the views draw it: its id ("activity:…" or "log:…"), its place on the
// rail, whether it is expanded, and what it shows.
struct TimelineFeedEntry {
    QString id;
    QString kind;
    bool first = false;
    bool last = false;
    bool expanded = false;
    QVariantMap row;

    bool operator==(const TimelineFeedEntry &) const = default;
};

// The feed's rows keyed by id. A new list is applied in place: rows that go are removed, rows that
// stay are moved to their places and told only when what they show changed, new rows are inserted.
// A row's view is therefore never rebuilt while its row stays.
class TimelineFeedModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { RowIdRole = Qt::UserRole + 1, KindRole, FirstRole, LastRole, ExpandedRole, RowRole };

    explicit TimelineFeedModel(QObject *parent = nullptr);

    // Ids after the first of a kind are dropped.
    void apply(QList<TimelineFeedEntry> entries);
    // Replaces everything at once (what a view model without keys would do).
    void reset(QList<TimelineFeedEntry> entries);

    const QList<TimelineFeedEntry> &entries() const { return m_entries; }
    QStringList ids() const;
    int count() const { return int(m_entries.size()); }
    Q_INVOKABLE int indexOf(const QString &id) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<TimelineFeedEntry> m_entries;
};

} // namespace marl
