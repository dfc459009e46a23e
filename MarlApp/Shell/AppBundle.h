/*
 * Holds one BundleInfo, the main bundle's unless another is passed in, and forwards each QML
 * property to it. The properties are CONSTANT, so bindings get no change signal and the held value
 * must stay as it was at construction.
 */
#pragma once

#include "Bundle/BundleInfo.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace marl {

// The bundle's settings that views show (the window title, the about line), as a QML singleton.
class AppBundle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString identifier READ identifier CONSTANT)
    Q_PROPERTY(QString shortVersion READ shortVersion CONSTANT)
    Q_PROPERTY(QString build READ build CONSTANT)
    Q_PROPERTY(bool isDevelopment READ isDevelopment CONSTANT)
public:
    explicit AppBundle(BundleInfo info = BundleInfo::main(), QObject *parent = nullptr)
        : QObject(parent), m_info(std::move(info)) {}
    // Both engine arguments go unused: each call makes a new, parentless object on the main
    // bundle, which the caller must take over.
    static AppBundle *create(QQmlEngine *, QJSEngine *) { return new AppBundle(); }

    QString name() const { return m_info.name(); }
    QString identifier() const { return m_info.identifier(); }
    QString shortVersion() const { return m_info.shortVersion(); }
    QString build() const { return m_info.build(); }
    bool isDevelopment() const { return m_info.isDevelopment(); }

private:
    BundleInfo m_info;
};

} // namespace marl
