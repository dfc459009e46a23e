#include "Defaults/MemoryUserDefaults.h"

namespace marl {

bool MemoryUserDefaults::store(const QString &key, const QVariant &value)
{
    if (!value.isValid())
        return m_values.remove(key) > 0;
    const auto it = m_values.constFind(key);
    if (it != m_values.constEnd() && identical(it.value(), value))
        return false;
    m_values.insert(key, value);
    return true;
}

} // namespace marl
