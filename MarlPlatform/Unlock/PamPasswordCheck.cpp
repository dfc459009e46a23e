#include "Unlock/PamPasswordCheck.h"

#include <QFile>

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>

namespace marl {

namespace {

// Answers the hidden prompt with the password; other prompts get nothing, messages are ignored.
int converse(int count, const pam_message **messages, pam_response **responses, void *data)
{
    if (count <= 0 || count > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    auto *answers = static_cast<pam_response *>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!answers)
        return PAM_BUF_ERR;
    const char *password = static_cast<const char *>(data);
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style != PAM_PROMPT_ECHO_OFF)
            continue;
        answers[i].resp = ::strdup(password);
        if (!answers[i].resp) {
            for (int j = 0; j < i; ++j) {
                if (answers[j].resp) {
                    ::explicit_bzero(answers[j].resp, std::strlen(answers[j].resp));
                    std::free(answers[j].resp);
                }
            }
            std::free(answers);
            return PAM_BUF_ERR;
        }
    }
    *responses = answers;
    return PAM_SUCCESS;
}

} // namespace

PamPasswordCheck::PamPasswordCheck(QString service, std::optional<QString> confdir)
    : m_service(std::move(service)), m_confdir(std::move(confdir))
{
}

bool PamPasswordCheck::verify(const QString &user, const QString &password)
{
    if (user.isEmpty())
        return false;
    QByteArray secret = password.toUtf8();
    // PAM reads C strings: a password holding a NUL cannot be the one it checks.
    if (secret.contains('\0')) {
        ::explicit_bzero(secret.data(), size_t(secret.size()));
        return false;
    }
    const QByteArray service = m_service.toUtf8();
    const QByteArray name = user.toLocal8Bit();
    const pam_conv conversation{converse, secret.data()};
    pam_handle_t *handle = nullptr;
    int status = PAM_SYSTEM_ERR;
    if (m_confdir) {
        const QByteArray confdir = QFile::encodeName(*m_confdir);
        status = ::pam_start_confdir(service.constData(), name.constData(), &conversation, confdir.constData(), &handle);
    } else {
        status = ::pam_start(service.constData(), name.constData(), &conversation, &handle);
    }
    if (status == PAM_SUCCESS)
        status = ::pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (status == PAM_SUCCESS)
        status = ::pam_acct_mgmt(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    if (handle)
        ::pam_end(handle, status);
    ::explicit_bzero(secret.data(), size_t(secret.size()));
    return status == PAM_SUCCESS;
}

} // namespace marl
