#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The unsent follow-up texts of the session conversations a page shows, by conversation key; an
// emptied draft leaves no entry behind.
class DraftBook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Pages own their drafts.")
public:
    using QObject::QObject;

    Q_INVOKABLE QString draft(const QString &conversationKey) const { return m_drafts.value(conversationKey); }
    Q_INVOKABLE void setDraft(const QString &conversationKey, const QString &text);
    bool contains(const QString &conversationKey) const { return m_drafts.contains(conversationKey); }
    qsizetype size() const { return m_drafts.size(); }
    void clear() { m_drafts.clear(); }

private:
    QHash<QString, QString> m_drafts;
};

} // namespace marl
