#pragma once

#include "Defaults/UserDefaults.h"

namespace marl {

// Defaults kept in memory only: for tests and previews.
class MemoryUserDefaults : public UserDefaults {
    Q_OBJECT
public:
    explicit MemoryUserDefaults(QObject *parent = nullptr) : UserDefaults(parent) {}

    QVariant value(const QString &key) const override { return m_values.value(key); }
    QStringList keys() const override { return m_values.keys(); }
    const QVariantMap &values() const { return m_values; }

protected:
    bool store(const QString &key, const QVariant &value) override;

private:
    QVariantMap m_values;
};

} // namespace marl
