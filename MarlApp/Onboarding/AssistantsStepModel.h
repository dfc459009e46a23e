#pragma once

#include "Connector/AssistantInstall.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace marl {

class AppModel;

// The assistants page's rows: for each assistant, whether it is ready and what the user has to do.
class AssistantsStepModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // One map per assistant in order: provider, name, detail, ready.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)

public:
    explicit AssistantsStepModel(QObject *parent = nullptr); // on the shared model
    AssistantsStepModel(AppModel *model, QObject *parent);

    static QString name(AssistantProvider provider);
    static QString detail(AssistantProvider provider, const std::optional<AssistantInstall> &install);
    static bool ready(const std::optional<AssistantInstall> &install);

    QVariantList rows() const;

    // Looks for the assistants again; the rows follow at once.
    Q_INVOKABLE void checkAgain();

signals:
    void rowsChanged();

private:
    QPointer<AppModel> m_model;
};

} // namespace marl
