# Precompiled headers. Most of a source's compile time goes to reading Qt's, QCoro's and
# GoogleTest's headers again; each library reads them once into its own header, and every target
# of the test tree shares one (marl_test_pch). GCC checks that a precompiled header fits the
# compile that uses it (-Winvalid-pch) and reads the real headers when it does not.
#
# The QCoro adapter (QCoroSupport.h) has to be read before anything else. Targets without a
# precompiled header get it with -include; in the others it is the header's first line, since a
# precompiled header is used only when it comes first.
option(MARL_PCH "Precompile the common headers" ON)

set(MARL_QCORO_SUPPORT_HEADER ${CMAKE_SOURCE_DIR}/MarlCore/Runtime/QCoroSupport.h)
add_compile_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:MARL_PCH>>>:SHELL:-include ${MARL_QCORO_SUPPORT_HEADER}>")

set(MARL_PCH_CORE_HEADERS
    ${MARL_QCORO_SUPPORT_HEADER}
    <algorithm> <chrono> <functional> <memory> <optional> <variant> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
    <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QPointer>
    <QRegularExpression> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QUuid> <QVariant>
    <QVariantList> <QVariantMap>)

# marl_pch(<target> [headers beyond the common ones]): the target precompiles its own header.
function(marl_pch target)
    if(NOT MARL_PCH)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${MARL_PCH_CORE_HEADERS} ${ARGN})
    set_target_properties(${target} PROPERTIES MARL_PCH ON)
endfunction()

# marl_reuse_pch(<target> <from>): the target uses <from>'s precompiled header.
function(marl_reuse_pch target from)
    if(NOT MARL_PCH OR NOT TARGET ${from})
        return()
    endif()
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${from} MARL_PCH ON)
endfunction()
