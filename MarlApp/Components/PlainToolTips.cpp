/*
 * Reaches the engine's shared tooltip through a small probe item, sets its label to plain text and
 * logs a warning when that fails.
 */
#include "Components/PlainToolTips.h"

#include "Logging/Logging.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

#include <memory>

namespace marl {

void usePlainToolTips(QQmlEngine &engine)
{
    // The shared tooltip comes from the style the engine's views import, made on first asking.
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\nimport QtQuick.Controls\n"
                                        "Item { readonly property Item label: ToolTip.toolTip ? ToolTip.toolTip.contentItem : null }\n"),
                      QUrl());
    // Only the probe is deleted on return; the label belongs to the shared tooltip, so its new
    // format outlasts this call.
    const std::unique_ptr<QObject> probe(component.create());
    QQuickItem *label = probe ? probe->property("label").value<QQuickItem *>() : nullptr;
    // setProperty() also returns false for a label that declares no textFormat.
    if (!label || !label->setProperty("textFormat", int(Qt::PlainText)))
        qCWarning(logApp) << "the shared tooltip could not be made plain:" << component.errorString();
}

} // namespace marl
