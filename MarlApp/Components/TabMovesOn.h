#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

namespace marl {

// A multi-line text field that does not keep the keyboard: Tab and Shift+Tab move the focus on to
// the next or previous control, as from any other control, instead of typing a tab character.
//     TextArea { TabMovesOn.enabled: true }
// Ctrl+Tab still types a tab character, unless `controlTypesTab` is false (then it moves on too).
class TabMovesOn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TabMovesOn is an attached property of a text field")
    QML_ATTACHED(marl::TabMovesOn)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(bool controlTypesTab READ controlTypesTab WRITE setControlTypesTab NOTIFY controlTypesTabChanged)
public:
    explicit TabMovesOn(QObject *parent = nullptr);
    static TabMovesOn *qmlAttachedProperties(QObject *object);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool controlTypesTab() const { return m_controlTypesTab; }
    void setControlTypesTab(bool types);

signals:
    void enabledChanged();
    void controlTypesTabChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickItem> m_field;
    bool m_enabled = false;
    bool m_controlTypesTab = true;
};

} // namespace marl
