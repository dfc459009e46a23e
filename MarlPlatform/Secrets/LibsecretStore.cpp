#include "Secrets/LibsecretStore.h"

#include "Logging/Logging.h"

// glib's headers use "signals" as a name; Qt defines it as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

namespace marl {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "com.marlworks.marl.mac.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

// Maps a libsecret / D-Bus failure onto our statuses, and logs what went wrong (never the bytes).
int statusOf(GError *error, const char *operation)
{
    int status = secret_status::failed;
    if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
        status = secret_status::locked;
    else if (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_NO_SUCH_OBJECT)
        status = secret_status::unavailable;
    else if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)
        status = secret_status::locked;
    else if (error->domain == G_DBUS_ERROR
             && (error->code == G_DBUS_ERROR_SERVICE_UNKNOWN || error->code == G_DBUS_ERROR_NAME_HAS_NO_OWNER
                 || error->code == G_DBUS_ERROR_SPAWN_EXEC_FAILED || error->code == G_DBUS_ERROR_SPAWN_CHILD_EXITED
                 || error->code == G_DBUS_ERROR_UNKNOWN_OBJECT || error->code == G_DBUS_ERROR_UNKNOWN_METHOD))
        status = secret_status::unavailable;
    else if (error->domain == G_IO_ERROR
             && (error->code == G_IO_ERROR_NOT_FOUND || error->code == G_IO_ERROR_FAILED))
        status = secret_status::unavailable; // no session bus to reach
    qCWarning(logPlatform).nospace() << "secret store: " << operation << " failed (" << status << "): "
                                     << error->message;
    g_error_free(error);
    return status;
}

bool valid(const QString &service, const QString &account)
{
    return !service.isEmpty() && !account.isEmpty();
}

} // namespace

std::expected<QByteArray, int> LibsecretStore::read(const QString &service, const QString &account)
{
    if (!valid(service, account))
        return std::unexpected(secret_status::invalidArgument);
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *error = nullptr;
    SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error,
                                                            "service", s.constData(), "account", a.constData(), nullptr);
    if (error)
        return std::unexpected(statusOf(error, "read"));
    if (!value)
        return std::unexpected(secret_status::notFound);
    gsize length = 0;
    const gchar *bytes = secret_value_get(value, &length);
    QByteArray data(bytes, qsizetype(length));
    secret_value_unref(value);
    return data;
}

int LibsecretStore::write(const QString &service, const QString &account, const QByteArray &data)
{
    if (!valid(service, account))
        return secret_status::invalidArgument;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    const QByteArray label = (service + QStringLiteral(" (") + account + QLatin1Char(')')).toUtf8();
    SecretValue *value = secret_value_new(data.constData(), gssize(data.size()), "application/octet-stream");
    GError *error = nullptr;
    // Storing replaces the item with the same attributes in place: there is never a second one.
    const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value,
                                                              nullptr, &error, "service", s.constData(),
                                                              "account", a.constData(), nullptr);
    secret_value_unref(value);
    if (error)
        return statusOf(error, "write");
    return stored ? secret_status::success : secret_status::failed;
}

int LibsecretStore::remove(const QString &service, const QString &account)
{
    if (!valid(service, account))
        return secret_status::invalidArgument;
    const QByteArray s = service.toUtf8(), a = account.toUtf8();
    GError *error = nullptr;
    const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error,
                                                        "service", s.constData(), "account", a.constData(), nullptr);
    if (error)
        return statusOf(error, "remove");
    return removed ? secret_status::success : secret_status::notFound;
}

SecretStore::~SecretStore() = default;

SecretStore &SecretStore::system()
{
    static LibsecretStore store;
    return store;
}

} // namespace marl
