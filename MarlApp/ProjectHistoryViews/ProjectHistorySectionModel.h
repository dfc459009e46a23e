#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marl {

class AppModel;

// The imported conversations that belong to one project folder: those whose recorded folder,
// normalised, is the folder's path. In the account's order; nothing is sorted or grouped.
class ProjectHistorySectionModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    // id, provider, title, date.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(int count READ count NOTIFY entriesChanged)

public:
    explicit ProjectHistorySectionModel(QObject *parent = nullptr);
    ProjectHistorySectionModel(AppModel *model, QObject *parent);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    QVariantList entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }

signals:
    void pathChanged();
    void entriesChanged();

private:
    void rebuild();

    QPointer<AppModel> m_model;
    QString m_path;
    QVariantList m_entries;
};

} // namespace marl
