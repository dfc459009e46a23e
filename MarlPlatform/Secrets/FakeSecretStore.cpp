#include "Secrets/FakeSecretStore.h"

namespace marl {

std::expected<QByteArray, int> FakeSecretStore::read(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (m_readFailure)
        return std::unexpected(*m_readFailure);
    const auto it = m_items.constFind({service, account});
    if (it == m_items.constEnd())
        return std::unexpected(secret_status::notFound);
    return it.value();
}

int FakeSecretStore::write(const QString &service, const QString &account, const QByteArray &data)
{
    QMutexLocker lock(&m_mutex);
    ++m_writes;
    if (m_writeFailure)
        return *m_writeFailure;
    m_items.insert({service, account}, data);
    return secret_status::success;
}

int FakeSecretStore::remove(const QString &service, const QString &account)
{
    QMutexLocker lock(&m_mutex);
    if (m_removeFailure)
        return *m_removeFailure;
    return m_items.remove({service, account}) ? secret_status::success : secret_status::notFound;
}

void FakeSecretStore::failReads(std::optional<int> status)
{
    QMutexLocker lock(&m_mutex);
    m_readFailure = status;
}

void FakeSecretStore::failWrites(std::optional<int> status)
{
    QMutexLocker lock(&m_mutex);
    m_writeFailure = status;
}

void FakeSecretStore::failRemoves(std::optional<int> status)
{
    QMutexLocker lock(&m_mutex);
    m_removeFailure = status;
}

int FakeSecretStore::itemCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_items.size());
}

int FakeSecretStore::writeCount() const
{
    QMutexLocker lock(&m_mutex);
    return m_writes;
}

} // namespace marl
