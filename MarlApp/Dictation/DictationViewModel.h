/*
 * Gives QML a read-only picture of dictation and a set of calls to change it. No property has a
 * WRITE accessor: QML acts through the invokable methods and sees the outcome when changed() makes
 * it read the notifying properties again. The fixed texts and lists are declared CONSTANT and take
 * no part in that. Findings of the latest poll are held in members beside the controller pointer,
 * so the getters, which are all const, have something to read between polls.
 */
#pragma once

#include "Dictation/DictationController.h"
#include "Dictation/DictationCopy.h"
#include "Dictation/DictationMicrophones.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace marl {

class AppModel;
class Repeater;

// What the dictation settings section, the onboarding step, the permission rows and the input
// picker show, read from the controller, and the calls they make. While it lives it refreshes
// the status and the microphone list every 2 seconds.
class DictationViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(bool turningOn READ turningOn NOTIFY changed)
    Q_PROPERTY(bool previewMode READ previewMode NOTIFY changed)
    Q_PROPERTY(QString keyLabel READ keyLabel NOTIFY changed)
    Q_PROPERTY(QString shortcut READ shortcut NOTIFY changed)
    Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)
    Q_PROPERTY(QString howTo READ howTo NOTIFY changed)
    Q_PROPERTY(QString stepLine READ stepLine NOTIFY changed)
    Q_PROPERTY(QString tryIt READ tryIt NOTIFY changed)
    Q_PROPERTY(QString privacy READ privacy CONSTANT)
    Q_PROPERTY(QString automaticNote READ automaticNote CONSTANT)
    Q_PROPERTY(QString language READ language NOTIFY changed)
    Q_PROPERTY(QVariantList languages READ languages CONSTANT)
    Q_PROPERTY(QString storedVocabulary READ storedVocabulary NOTIFY changed)
    Q_PROPERTY(QString lastTranscript READ lastTranscript NOTIFY changed)
    Q_PROPERTY(QVariantList permissionRows READ permissionRows NOTIFY changed)
    Q_PROPERTY(QVariantList inputEntries READ inputEntries NOTIFY changed)
    Q_PROPERTY(int inputIndex READ inputIndex NOTIFY changed)
    Q_PROPERTY(bool inputEditable READ inputEditable NOTIFY changed)
public:
    explicit DictationViewModel(QObject *parent = nullptr); // on the application's controller
    // The controller may be null; available() then answers false.
    DictationViewModel(DictationController *controller, AppModel *model, Clock &clock, QObject *parent = nullptr);
    // Defined out of line because Repeater is only forward-declared here: destroying the
    // unique_ptr needs the complete type, so an inline or defaulted destructor in this header
    // would not compile for its includers.
    ~DictationViewModel() override;

    // Replaced by tests and by the computer-control service once it exists.
    std::function<DictationCopy::PermissionInputs()> permissionInputs;
    std::function<DictationMicrophones()> microphones;

    bool available() const { return m_controller != nullptr; }
    bool enabled() const;
    bool ready() const;
    bool turningOn() const { return m_turningOn; }
    bool previewMode() const;
    QString keyLabel() const;
    QString shortcut() const;
    QVariantList shortcuts() const;
    QString howTo() const;
    QString stepLine() const;
    QString tryIt() const;
    QString privacy() const { return DictationCopy::privacy; }
    QString automaticNote() const { return DictationCopy::automaticNote; }
    QString language() const;
    QVariantList languages() const;
    QString storedVocabulary() const;
    QString lastTranscript() const;
    QVariantList permissionRows() const;
    QVariantList inputEntries() const;
    int inputIndex() const;
    bool inputEditable() const;

    Q_INVOKABLE void setEnabled(bool on);
    Q_INVOKABLE void turnOn();
    Q_INVOKABLE void setShortcut(const QString &raw);
    Q_INVOKABLE void setLanguage(const QString &code);
    Q_INVOKABLE void setVocabulary(const QString &text);
    Q_INVOKABLE void selectInput(int index);
    Q_INVOKABLE void copyLastTranscript();
    Q_INVOKABLE void permissionAction(const QString &actionId);
    Q_INVOKABLE void refresh();
    // The onboarding step's analytics.
    Q_INVOKABLE void stepAction(const QString &action);
    Q_INVOKABLE void practiceFocused();
    Q_INVOKABLE void practiceChanged(const QString &text);

    // The application's controller, set by the composition.
    static DictationController *current();
    static void setCurrent(DictationController *controller);

signals:
    // Carries no argument and is shared by every property that is not CONSTANT, so one emission
    // makes QML evaluate all bindings to them again. A new property that can change should notify
    // through it too.
    void changed();

private:
    // Static, with the object passed as a QPointer by value: the coroutine's frame keeps its own
    // copy, which turns null if the view model is destroyed during a wait. Test self after each
    // co_await before using it.
    static QCoro::Task<void> turnOnTask(QPointer<DictationViewModel> self);
    void capture(const QString &action);

    // Not owned. The pointer becomes null when the controller is destroyed, so test it before each
    // use.
    QPointer<DictationController> m_controller;
    QPointer<AppModel> m_model;
    // Owned, so it is destroyed together with the view model.
    std::unique_ptr<Repeater> m_refresh;
    // Default-constructed until m_polled is true; an empty value before that says nothing about
    // the machine.
    DictationMicrophones m_microphones;
    DictationCopy::PermissionInputs m_permissions;
    bool m_polled = false; // m_microphones and m_permissions hold a poll's findings
    bool m_turningOn = false;
    bool m_reportedFocus = false;
    bool m_reportedEdit = false;
};

} // namespace marl
