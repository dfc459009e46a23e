#pragma once

#include "Chat/MarlChatNoteReference.h"
#include "Components/KeyListModel.h"

#include <QDateTime>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace marl {

// The buttons of the saved notes a reply offers to choose from, one per note id in the given
// order: the title, the relative day (when dated), the star and what accessibility reads.
class ChatNoteChoiceModel : public marl::KeyListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList choices READ choices WRITE setChoices NOTIFY choicesChanged)

public:
    enum Role {
        NoteRole = KeyRole + 1,
        TitleRole,
        DayRole, // empty when undated
        StarredRole,
        AccessibleValueRole,
    };
    Q_ENUM(Role)

    explicit ChatNoteChoiceModel(QObject *parent = nullptr);

    QVariantList choices() const { return m_value; }
    void setChoices(const QVariantList &choices);
    // The days are named relative to `now` in the calendar and locale given.
    void setChoices(const QList<MarlChatNoteReference> &choices, const QDateTime &now,
                    const GregorianCalendar &calendar, const QLocale &locale);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void choicesChanged();

private:
    struct Row {
        MarlChatNoteReference note;
        std::optional<QString> day;
        bool operator==(const Row &) const = default;
    };

    QVariantList m_value;
    QList<Row> m_rows;
};

} // namespace marl
