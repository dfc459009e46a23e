/*
 * Runs the connector's Node scripts as child processes and holds the long-lived runtime process in
 * m_runtime. Connecting goes through connect() to prepare(), pair() when no configuration exists,
 * and start(), which reaches launch() through runStart(). Starts and stops are each represented by
 * a shared Flight in m_starting or m_stopping, so overlapping callers wait for the same result.
 * The lifecycle coroutines hold a QPointer to the service and test it after a wait before touching
 * members again. Child environments are built in layers, and terminal sessions get a generated
 * script instead of a child process. Usage and history requests run short-lived children and do
 * not need the runtime.
 */
#include "Connector/ConnectorService.h"

#include "Runtime/BuildFlavour.h"
#include "Connector/ClaudeAppLauncher.h"
#include "Connector/ConnectorSetupOutput.h"
#include "Connector/ConnectorStartError.h"
#include "Connector/LoginShellPath.h"
#include "Connector/ProcessRunner.h"
#include "Connector/StrictJson.h"
#include "Logging/Logging.h"
#include "Models/TerminalLaunchScript.h"
#include "Paths/AppPaths.h"
#include "Bundle/BundleInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

namespace marl {

using namespace std::chrono_literals;

namespace {

// Puts exactly one slash between the parts when a has at most one at its end: "/x" and "/x/" with
// "y" both give "/x/y".
QString join(const QString &a, const QString &b)
{
    return a.endsWith(QLatin1Char('/')) ? a + b : a + QLatin1Char('/') + b;
}

bool isLineBreak(QChar c)
{
    // A "\r\n" pair counts as two breaks here, which does no harm because lastLine() skips whole
    // runs of them at the end.
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

// The last non-empty line, splitting at every line-break character.
QString lastLine(const QString &text)
{
    // For "log\n{}\r\n" end moves from 8 back to 6 and begin from 6 to 4, which yields "{}". Text
    // made only of line breaks yields an empty string.
    qsizetype end = text.size();
    while (end > 0 && isLineBreak(text.at(end - 1)))
        --end;
    qsizetype begin = end;
    while (begin > 0 && !isLineBreak(text.at(begin - 1)))
        --begin;
    return text.mid(begin, end - begin);
}

// Waits for another operation's flight; false when the caller was cancelled first.
QCoro::Task<bool> awaitFlight(std::shared_ptr<Waker> flightWaker, CancelToken token)
{
    if (flightWaker->isDone())
        co_return true;
    // Each waiter gets a waker of its own, so cancelling one caller ends that caller's wait and
    // leaves the flight and its other waiters alone.
    auto waker = Waker::make();
    QObject::connect(flightWaker.get(), &Waker::fired, waker.get(), [w = waker.get()] { w->fire(1); });
    const int registration = token.onCancel([waker] { Waker::fireQueued(waker, 0); });
    const int code = co_await wait(waker);
    token.removeOnCancel(registration);
    // A cancellation can win the race against a flight that has just finished. The second test
    // still reports such a flight as finished, so its result is used.
    co_return code == 1 || flightWaker->isDone();
}

QString systemReason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

ConnectorService::ConnectorService(ConnectorEnvironment environment, ConnectorPaths paths, Options options,
                                   QObject *parent)
    : QObject(parent), m_paths(std::move(paths)), m_environment(std::move(environment)), m_options(std::move(options))
{
    // These options are filled in once, so the rest of the class uses them without testing. The
    // login shell and the login item callback stay optional and are tested at each use.
    if (!m_options.clock)
        m_options.clock = &Clock::system();
    if (!m_options.processClock)
        m_options.processClock = &Clock::system();
    if (!m_options.installClaudeLauncher)
        m_options.installClaudeLauncher = ClaudeAppLauncher::install;
    if (m_options.processId == 0)
        m_options.processId = qint64(::getpid());
    // The epoch lies before any present time, so the first call to recoverIfNeeded() is not held
    // back by the 30-second spacing.
    m_nextRecovery = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC);
}

ConnectorPaths ConnectorService::bundlePaths(const QString &home, const QString &helpersDirectory,
                                             const QString &resourcesDirectory,
                                             const std::optional<QString> &shortVersion, bool development)
{
    return ConnectorPaths{home, join(resourcesDirectory, QStringLiteral("Connection")),
                          join(helpersDirectory, QStringLiteral("MarlRuntime")),
                          shortVersion.value_or(QStringLiteral("0.0.0")), development};
}

ConnectorPaths ConnectorService::bundlePaths(const AppPaths &app, const BundleInfo &bundle, bool development)
{
    // The development flavour runs the stand-in connector that a test tree keeps in folders of its
    // own, so the production flavour of the same tree finds no connector, as a fresh build does.
    const QString flavour = BuildFlavour::development() ? QStringLiteral("/development") : QString();
    // The suffix goes on both folders before the runtime and script names are added: a helpers
    // folder "H" leads to "H/development/MarlRuntime" in the development flavour and to
    // "H/MarlRuntime" otherwise.
    return bundlePaths(app.homeDirectory(), app.helpersDirectory() + flavour, app.resourcesDirectory() + flavour,
                       bundle.shortVersion(), development);
}

QString ConnectorService::scriptFolder() const
{
    // The other scripts are looked up beside the command-line script, so they must be installed in
    // the same folder.
    return QFileInfo(m_paths.cli()).path();
}

bool ConnectorService::hasLiveRuntime() const
{
    // A non-null m_runtime is not enough: the pointer is kept after the process ends, which is how
    // recoverIfNeeded() notices that there is something to restart.
    return m_runtime && !m_runtime->isFinished();
}

bool ConnectorService::hasQuietRuntime() const
{
    // The process is alive but the state on disk does not show it as running for this app. While a
    // start or stop is in progress that is expected, so those times are excluded.
    return hasLiveRuntime() && !m_starting && !m_stopping && !readState().running;
}

// ---------------------------------------------------------------------------------------------
// State

ConnectorLocalState ConnectorService::readState() const
{
    ConnectorLocalState state = ConnectorLocalState::read(m_paths, m_options.clock->now());
    if (state.running) {
        const auto &status = state.status;
        // The state read from disk may describe a connector that something else started. It counts
        // as running only when its status names the owner "app" and this process as parent: with
        // process id 500, a status with parent 400 turns running to false.
        bool ours = status && status->owner == QLatin1String("app") && status->parentPid
                    && *status->parentPid == m_options.processId;
        // A status from a different app version, or one without a version, is not accepted as this
        // app's runtime either.
        if (ours && m_paths.appVersion)
            ours = status->version && *status->version == *m_paths.appVersion;
        state.running = ours;
    }
    state.serviceRegistered = m_options.loginItemEnabled && m_options.loginItemEnabled();
    return state;
}

// ---------------------------------------------------------------------------------------------
// Environments

bool ConnectorService::localeExists(const QString &name)
{
    // Only plain locale names: glibc would take one with a slash as a path to load.
    static const QRegularExpression plain(QRegularExpression::anchoredPattern(QStringLiteral(R"([A-Za-z0-9_.@+-]{1,64})")));
    if (!plain.match(name).hasMatch())
        return false;
    // Loading every category is the test itself: it fails when the machine lacks the locale. The
    // handle is released at once, and the process's own locale is not changed. The pattern above
    // admits only ASCII, so the Latin-1 conversion loses nothing.
    const locale_t loaded = ::newlocale(LC_ALL_MASK, name.toLatin1().constData(), locale_t(nullptr));
    if (!loaded)
        return false;
    ::freelocale(loaded);
    return true;
}

QString ConnectorService::sessionLocale(const QString &own, const std::function<bool(const QString &)> &exists)
{
    // A locale the machine lacks makes every command the tools run warn about it.
    if (!own.isEmpty() && (exists ? exists(own) : localeExists(own)))
        return own;
    return QStringLiteral("C.UTF-8");
}

QStringList ConnectorService::shellPath() const
{
    // The list is empty when no login shell reader was given. runStart() waits for the reader
    // before it uses these folders.
    return m_options.loginShell ? m_options.loginShell->folders() : QStringList();
}

ConnectorService::Environment ConnectorService::baseEnvironment() const
{
    // The map starts empty rather than as a copy of this process's environment, so a variable that
    // a child needs has to be named in this method or added by a caller.
    Environment env{
        {QStringLiteral("HOME"), m_paths.home},
        {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin")},
        {QStringLiteral("LANG"), sessionLocale(qEnvironmentVariable("LANG"))},
    };
    env.insert(QStringLiteral("MARL_APP_ENVIRONMENT"), m_environment.environmentWord());
    env.insert(QStringLiteral("MARL_APP_BACKEND"), backend());
    env.insert(QStringLiteral("MARL_CONNECTOR_CONFIG_DIR"), m_paths.configDirectory());
    // The display and the session bus reach the tools' browser sign-in, keyring and clipboard.
    for (const char *name : {"USER", "LOGNAME", "TMPDIR", "SHELL", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS"}) {
        // A variable that is set but empty is passed on as empty, and an unset one is left out.
        // The locale loop below drops both.
        if (qEnvironmentVariableIsSet(name))
            env.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    }
    // The user's own formats (dates, numbers, messages) stay; one this machine cannot load is left
    // out rather than replaced, so LANG speaks for it.
    for (const char *name : {"LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY", "LC_MESSAGES",
                             "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty() && localeExists(value))
            env.insert(QString::fromLatin1(name), value);
    }
    return env;
}

ConnectorService::Environment ConnectorService::assistantEnvironment() const
{
    Environment env = baseEnvironment();
    // The folders found for the user's tools come first and win a lookup; the system folders are
    // only added at the end when missing. Found folders "/u/bin" and "/bin" become
    // "/u/bin:/bin:/usr/bin:/usr/sbin:/sbin", which replaces the fixed PATH of baseEnvironment().
    QStringList path = AssistantDetector::searchFolders(m_paths.home, shellPath());
    for (const char *folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        if (!path.contains(QLatin1String(folder)))
            path.append(QString::fromLatin1(folder));
    }
    env.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    return env;
}

ConnectorService::Environment ConnectorService::setupEnvironment(const AssistantInstalls &assistants) const
{
    // Adds the tool paths that the runtime starts with. An assistant that was not found, or has no
    // executable, gets no variable at all.
    Environment env = assistantEnvironment();
    env.insert(QStringLiteral("MARL_NODE_BIN"), m_paths.node());
    if (const auto it = assistants.find(AssistantProvider::claude); it != assistants.end() && it->second.executable) {
        QString value = *it->second.executable;
        // A build that belongs to the Claude app is replaced by a launcher that picks the newest
        // download when it starts, so the value does not tie the runtime to one build. If the
        // launcher cannot be written, the detected executable is used. The development environment
        // uses the detected executable directly.
        if (it->second.bundledIn && !m_environment.development) {
            if (auto launcher = claudeAppLauncher())
                value = *launcher;
        }
        env.insert(QStringLiteral("MARL_CLAUDE_BIN"), value);
    }
    if (const auto it = assistants.find(AssistantProvider::codex); it != assistants.end() && it->second.executable)
        env.insert(QStringLiteral("MARL_CODEX_BIN"), *it->second.executable);
    if (const auto it = assistants.find(AssistantProvider::grok); it != assistants.end() && it->second.executable)
        env.insert(QStringLiteral("MARL_CURSOR_AGENT"), *it->second.executable);
    return env;
}

std::optional<QString> ConnectorService::claudeAppLauncher() const
{
    const QString downloads = AssistantDetector::claudeDownloads(m_paths.home);
    const QString folder = ConnectorPaths::applicationSupport(m_paths.home) + QStringLiteral("/Marl for Mac/bin");
    auto installed = m_options.installClaudeLauncher(downloads, folder);
    if (!installed) {
        // A failure is only logged, because setupEnvironment() can go on with the path it already
        // has.
        qCCritical(logConnector, "the Claude app launcher could not be written: %s", qPrintable(installed.error().message()));
        return std::nullopt;
    }
    return *installed;
}

// ---------------------------------------------------------------------------------------------
// Terminal scripts

Result<QString> ConnectorService::terminalScript(const QString &folder, const Environment &environment,
                                                 const QStringList &command, const QString &banner) const
{
    // env would take a program path holding "=" for one more variable and run something else.
    if (command.isEmpty() || command.first().contains(QLatin1Char('=')))
        return failUser(QFileInfo(command.value(0)).fileName() + QStringLiteral(" could not start."));
    QStringList assignments;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        assignments.append(it.key() + QLatin1Char('=') + it.value());
    // Sorting makes the script's text independent of the order in which the map is walked, so
    // equal environments give equal scripts.
    std::sort(assignments.begin(), assignments.end());
    // With -i, env drops everything the terminal would pass on, so the command sees only the
    // listed assignments. TERM would be lost as well and is therefore set again here.
    QStringList arguments{QStringLiteral("-i"), QStringLiteral("TERM=xterm-256color")};
    // The order matters to env: it reads NAME=value words up to the first word without "=", and
    // runs that word as the program with the rest as its arguments.
    arguments << assignments << command;
    return TerminalLaunchScript::make(folder, QStringLiteral("/usr/bin/env"), arguments, banner);
}

Result<QString> ConnectorService::claudeSessionScript(const QString &folder, const QString &executable,
                                                      const QUuid &id, bool resume) const
{
    // ClaudeSessionLaunch::observe() compares session ids in this same form, lower case and
    // without braces. A different form here would keep a launched session from being recognised.
    return claudeScript(folder, executable, id.toString(QUuid::WithoutBraces).toLower(), resume);
}

namespace {

// The folder a session script enters, resolved once: an absolute path, cleaned, so that the
// folder checked here is the one the shell's cd enters. A relative path would be checked against
// this process's folder and entered from wherever the terminal starts: it is refused.
std::optional<QString> projectFolder(const QString &path)
{
    if (!QDir::isAbsolutePath(path))
        return std::nullopt;
    const QString folder = QDir::cleanPath(path);
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

} // namespace

Result<QString> ConnectorService::claudeScript(const QString &project, const QString &executable, const QString &id,
                                               bool resume) const
{
    const auto resolved = projectFolder(project);
    if (!resolved)
        return failUser(QStringLiteral("That project folder is no longer available."));
    const QString &folder = *resolved;
    if (!AssistantDetector::isRunnable(executable))
        return failUser(QStringLiteral("Marl could not find Claude Code. Check its installation."));
    // Terminal sessions get the user's tool folders in PATH but not the variables of
    // setupEnvironment(); the one executable chosen by the caller is added on its own.
    Environment env = assistantEnvironment();
    env.insert(QStringLiteral("MARL_CLAUDE_BIN"), executable);
    if (resume)
        env.insert(QStringLiteral("MARL_RESUME_PROJECT"), folder);
    // Claude Code is not started directly: Node runs the connector's command-line script, which
    // gets the executable through MARL_CLAUDE_BIN and the session id as its last argument. The
    // flag decides whether that id names a new session or an existing one.
    const QStringList command{m_paths.node(),
                              m_paths.cli(),
                              QStringLiteral("--config-dir"),
                              m_paths.configDirectory(),
                              QStringLiteral("claude"),
                              resume ? QStringLiteral("--resume") : QStringLiteral("--new"),
                              id.toLower()};
    return terminalScript(folder, env, command,
                          QStringLiteral("Connecting Claude Code to Marl. Complete any prompts in this Terminal window."));
}

Result<QString> ConnectorService::resumeHistoryScript(AssistantProvider provider, const QString &sessionID,
                                                      const QString &project, const QString &executable) const
{
    switch (provider) {
    case AssistantProvider::claude: {
        // An id that parses as a UUID is rewritten without braces. Any other text is passed on as
        // it is, and claudeScript() puts both in lower case.
        const QUuid id = QUuid::fromString(sessionID);
        return claudeScript(project, executable, id.isNull() ? sessionID : id.toString(QUuid::WithoutBraces), true);
    }
    case AssistantProvider::codex: {
        const auto folder = projectFolder(project);
        if (!folder)
            return failUser(QStringLiteral("That project folder is no longer available."));
        if (!AssistantDetector::isRunnable(executable))
            return failUser(QStringLiteral("Marl could not find Codex. Check its installation."));
        const QUuid id = QUuid::fromString(sessionID);
        const QString idText = id.isNull() ? sessionID.toLower() : id.toString(QUuid::WithoutBraces).toLower();
        // Codex is run directly with its own resume command, so neither Node nor the connector's
        // script is part of this command line.
        return terminalScript(*folder, assistantEnvironment(), {executable, QStringLiteral("resume"), idText},
                              QStringLiteral("Resuming this Codex conversation. Complete any prompts in Terminal."));
    }
    // Leaving the switch leads to the refusal below, which also answers a value outside the three
    // listed providers.
    case AssistantProvider::grok:
        break;
    }
    return failUser(QStringLiteral("Marl can resume imported Claude and Codex sessions."));
}

// ---------------------------------------------------------------------------------------------
// Preparation, terminal command and pairing

QCoro::Task<Result<ProcessResult>> ConnectorService::runSetup(bool terminal, CancelToken token)
{
    // Shared by prepare() and configureTerminal(), which differ only in the extra flag and the
    // time limit. The script takes the configuration folder, the backend and the environment word
    // by position, so their order must not change.
    ProcessRunner::Request request;
    request.executable = m_paths.node();
    request.arguments = {join(scriptFolder(), QStringLiteral("app-setup.mjs")), m_paths.configDirectory(), backend(),
                         m_environment.environmentWord()};
    if (terminal)
        request.arguments.append(QStringLiteral("--terminal-default"));
    request.environment = baseEnvironment();
    request.timeout = terminal ? 15s : 30s;
    request.killAfter = 5s;
    request.pipeGrace = 2s;
    request.token = token;
    co_return co_await ProcessRunner::run(std::move(request));
}

QCoro::Task<Result<>> ConnectorService::prepare(CancelToken token)
{
    // An application run from its disk image or a translocated copy does not exist here, so
    // nothing asks the user to move it first.
    const QString node = m_paths.node();
    // Checked before anything runs, so that an incomplete installation gets its own message
    // instead of a process start error.
    if (!AssistantDetector::isRunnable(node) || !QFileInfo::exists(join(scriptFolder(), QStringLiteral("app-runtime.mjs"))))
        co_return failUser(QStringLiteral("Marl is missing part of its app. Download Marl again."));
    // Moving a legacy per-user service to start-at-login is left out here: nothing starts at
    // login unless the user chose it.

    const auto run = co_await runSetup(false, token);
    if (!run)
        co_return fail(run.error());
    // Only the last non-empty line is read as the answer, so the script may print other lines
    // before it.
    const auto object = strictjson::parseObject(lastLine(run->output).toUtf8());
    // Success needs exit status 0 as well as "ok" being true. Status 0 with
    // {"ok":false,"message":"X"} fails with "X", and {"ok":true} with status 1 falls through to
    // the general message at the end.
    if (run->status == 0 && object && !object->isEmpty() && object->value(QStringLiteral("ok")) == QJsonValue(true))
        co_return Result<>{};
    // Tested before the message, so that callers get this distinct error even when the answer
    // carries a text too.
    if (object && object->value(QStringLiteral("code")) == QJsonValue(QStringLiteral("PREVIOUS_APP_RUNNING")))
        co_return fail(ConnectorStartError::previousAppRunning());
    if (object && object->value(QStringLiteral("message")).isString())
        co_return failUser(object->value(QStringLiteral("message")).toString());
    co_return failUser(QStringLiteral("Marl could not prepare this computer. Try again."));
}

QCoro::Task<Result<>> ConnectorService::configureTerminal(CancelToken token)
{
    QPointer<ConnectorService> self(this);
    const auto run = co_await runSetup(true, token);
    if (!self)
        co_return failCancelled();
    // A clean exit is not taken as proof: the state is read again and must show the terminal as
    // configured. The service is tested first because readState() uses its members.
    if (run && run->status == 0 && readState().terminalConfigured)
        co_return Result<>{};
    if (!run)
        co_return fail(run.error());
    co_return failUser(QStringLiteral("Marl could not connect new terminal sessions. Check your terminal setup and try again."));
}

QString ConnectorService::pairFailureMessage(const ProcessResult &result)
{
    // A timeout is tested first and hides whatever the child printed before it was ended.
    if (result.timedOut)
        return QStringLiteral("Linking took too long. Check your connection and try again.");
    // Both streams are searched at once. The line break between them keeps output ending in "Too "
    // and errors starting with "many" from forming a false match.
    if ((result.output + QLatin1Char('\n') + result.errorOutput).contains(QLatin1String("Too many")))
        return QStringLiteral("Too many attempts. Wait a minute, then try again.");
    return QStringLiteral("This computer could not be linked. Check your connection and try again.");
}

QCoro::Task<Result<std::optional<QString>>> ConnectorService::pair(PairingCode pairingCode, CancelToken token)
{
    // The callback is a by-value parameter, so it lives in the coroutine frame for as long as this
    // wait lasts.
    const auto code = co_await pairingCode();
    if (!code)
        co_return fail(code.error());
    // Getting the code can take a while. A cancellation during that time ends here, before a child
    // is started.
    if (token.isCancelled())
        co_return failCancelled();
    ProcessRunner::Request request;
    request.executable = m_paths.node();
    request.arguments = {m_paths.cli(),
                         QStringLiteral("pair"),
                         QStringLiteral("--config-dir"),
                         m_paths.configDirectory(),
                         QStringLiteral("--backend"),
                         backend(),
                         QStringLiteral("--bridge-dir"),
                         m_paths.bridgeDirectory()};
    request.environment = baseEnvironment();
    request.timeout = 60s;
    request.killAfter = 5s;
    request.pipeGrace = 2s;
    // The started callback below needs the input still open to write the code. It then closes the
    // input itself, so the child reads one line and reaches the end.
    request.keepInputOpen = true;
    request.token = token;
    // The code reaches the child only on its standard input, never its arguments or environment.
    const QString secret = *code;
    request.started = [secret](const std::shared_ptr<RunningProcess> &process) {
        process->write(secret + QLatin1Char('\n'));
        process->closeInput();
    };
    const auto run = co_await ProcessRunner::run(std::move(request));
    if (!run)
        co_return fail(run.error());
    if (run->status != 0)
        co_return failUser(pairFailureMessage(*run));
    co_return ConnectorSetupOutput::approvalNumber(run->output);
}

QCoro::Task<Result<std::optional<QString>>> ConnectorService::connect(AssistantInstalls assistants,
                                                                      PairingCode pairingCode, CancelToken token)
{
    QPointer<ConnectorService> self(this);
    // Asked to connect while a runtime is there: it is not connecting this computer, perhaps
    // because it stopped answering. It is replaced; one that says it is busy stays.
    if (hasLiveRuntime() && !m_starting) {
        // The wait for an answer is bounded here, unlike in stop(), because the runtime may have
        // stopped answering. If the stop fails, the error is returned and nothing new is started.
        if (auto replaced = co_await stopRuntime(replaceAnswerWait); !replaced)
            co_return fail(replaced.error());
        if (token.isCancelled() || !self)
            co_return failCancelled();
    }
    // After a replacement there is no live runtime, so the preparation runs. It is skipped while
    // another caller's start already has a process alive.
    if (!hasLiveRuntime()) {
        if (auto prepared = co_await prepare(token); !prepared)
            co_return fail(prepared.error());
    }
    std::optional<QString> approval;
    // Pairing happens only without a stored configuration. A computer that is already paired keeps
    // an empty approval and goes straight to the start.
    if (!readState().config) {
        auto paired = co_await pair(std::move(pairingCode), token);
        if (!paired)
            co_return fail(paired.error());
        approval = *paired;
    }
    if (token.isCancelled() || !self)
        co_return failCancelled();
    if (auto started = co_await start(std::move(assistants), token); !started)
        co_return fail(started.error());
    co_return approval;
}

QCoro::Task<Result<std::optional<QString>>> ConnectorService::pairAgain(PairingCode pairingCode, CancelToken token)
{
    // Unlike connect(), this pairs even when a configuration exists and leaves a live runtime in
    // place. The start at the end then only waits for that runtime to be ready.
    QPointer<ConnectorService> self(this);
    if (!hasLiveRuntime()) {
        if (auto prepared = co_await prepare(token); !prepared)
            co_return fail(prepared.error());
    }
    auto paired = co_await pair(std::move(pairingCode), token);
    if (!paired)
        co_return fail(paired.error());
    if (token.isCancelled() || !self)
        co_return failCancelled();
    if (auto started = co_await start(std::nullopt, token); !started)
        co_return fail(started.error());
    co_return *paired;
}

// ---------------------------------------------------------------------------------------------
// Runtime lifecycle

QCoro::Task<Result<>> ConnectorService::startByUser(CancelToken token)
{
    QPointer<ConnectorService> self(this);
    // Not while an update is required: the start below refuses, and the runtime stays.
    if (!m_updateRequired && hasQuietRuntime()) {
        if (auto replaced = co_await stopRuntime(replaceAnswerWait); !replaced)
            co_return fail(replaced.error());
        if (token.isCancelled() || !self)
            co_return failCancelled();
    }
    co_return co_await start(std::nullopt, token);
}

QCoro::Task<Result<>> ConnectorService::start(std::optional<AssistantInstalls> assistants, CancelToken token)
{
    QPointer<ConnectorService> self(this);
    if (m_updateRequired)
        co_return failUser(QStringLiteral("Update Marl before connecting this computer."));
    // The order of the cases matters: a running stop is waited out first, then a running start is
    // joined, then a live runtime is awaited, and only then is a new one launched. Starting during
    // a stop would otherwise pick up a runtime that is about to end.
    if (auto stopping = m_stopping) {
        if (!co_await awaitFlight(stopping->waker, token))
            co_return failCancelled();
        // A failed stop leaves the old runtime in m_runtime, so its error is returned instead of
        // starting over it.
        if (stopping->result && !*stopping->result)
            co_return fail(stopping->result->error());
        if (!self)
            co_return failCancelled();
    }
    // Set before the launch and not taken back when the launch fails, so recoverIfNeeded() can try
    // again once a runtime has been created and has ended.
    m_wantsConnection = true;
    // A caller that joins here can cancel only its own wait. The caller that created the flight
    // passes its cancellation on to the launch itself.
    if (auto starting = m_starting) {
        if (!co_await awaitFlight(starting->waker, token))
            co_return failCancelled();
        co_return starting->result.value_or(failCancelled());
    }
    if (hasLiveRuntime()) {
        auto runtime = m_runtime;
        co_return co_await runtime->waitUntilReady(30s, token);
    }
    auto flight = std::make_shared<Flight>();
    // This must come before runStart(), which runs at once up to its first suspension. A start
    // that ended without suspending would otherwise clear nothing, and a finished flight would
    // then be left in m_starting.
    m_starting = flight;
    runStart(self, flight, std::move(assistants));
    const int registration = token.onCancel([flight] { flight->cancel.cancel(); });
    // The wait is not cut short by a cancellation: the launch sees the cancelled token, winds down
    // and fires the waker, and its result is returned.
    co_await wait(flight->waker);
    token.removeOnCancel(registration);
    co_return flight->result.value_or(failCancelled());
}

QCoro::Task<> ConnectorService::runStart(QPointer<ConnectorService> self, std::shared_ptr<Flight> flight,
                                         std::optional<AssistantInstalls> assistants)
{
    // The runtime's search path and its tools come from the shell's PATH: wait for its one read,
    // which ends by its own time limit.
    if (self && self->m_options.loginShell) {
        QPointer<LoginShellPath> shell(self->m_options.loginShell);
        co_await shell->ready();
    }
    // Detection has to follow the wait above, since it searches the folders of the shell's PATH.
    // Installs handed in by the caller are used unchanged.
    if (!assistants && self)
        assistants = AssistantDetector::detect(self->m_paths.home, self->m_options.findApp, self->shellPath());
    Result<> result = failCancelled();
    if (self)
        result = co_await self->launch(std::move(assistants), flight->cancel.token());
    // Cleared before the waker fires, so a woken caller such as stopRuntime() no longer sees this
    // start as running. The comparison leaves a different flight untouched.
    if (self && self->m_starting == flight)
        self->m_starting.reset();
    // The result is stored before the waker fires because waiters read it as soon as they wake. It
    // is stored even when the service is gone, so that no waiter hangs.
    flight->result = result;
    flight->waker->fire(1);
}

QCoro::Task<Result<>> ConnectorService::launch(std::optional<AssistantInstalls> assistants, CancelToken token)
{
    QPointer<ConnectorService> self(this);
    if (auto prepared = co_await prepare(token); !prepared)
        co_return fail(prepared.error());
    if (token.isCancelled() || !self)
        co_return failCancelled();
    // The local pointer keeps the process object alive across the wait below, even if the service
    // is destroyed or m_runtime is replaced. On failure m_runtime still holds this runtime, and a
    // later start or recovery looks at whether it has finished.
    auto runtime = AppRuntimeProcess::create(*m_options.processClock);
    m_runtime = runtime;
    runtime->launch(m_paths.node(), join(scriptFolder(), QStringLiteral("app-runtime.mjs")), m_paths.configDirectory(),
                    setupEnvironment(assistants.value_or(AssistantInstalls{})));
    if (auto ready = co_await runtime->waitUntilReady(30s, token); !ready)
        co_return fail(ready.error());
    // A demand for an update that came during prepare() could not reach this runtime, which did
    // not exist yet, so it is passed on now.
    if (self && self->m_updateRequired)
        runtime->requireUpdate();
    co_return Result<>{};
}

QCoro::Task<Result<>> ConnectorService::stop()
{
    // No limit is set for the answer, in contrast to the replacements in connect() and
    // startByUser().
    return stopRuntime(std::nullopt);
}

QCoro::Task<Result<>> ConnectorService::stopRuntime(std::optional<std::chrono::milliseconds> answerWithin)
{
    QPointer<ConnectorService> self(this);
    if (auto stopping = m_stopping) {
        co_await wait(stopping->waker);
        co_return stopping->result.value_or(failCancelled());
    }
    // A start may still be about to create the runtime, so its end is awaited before m_runtime is
    // examined. Stopping earlier could miss the new process.
    if (auto starting = m_starting)
        co_await wait(starting->waker);
    if (!self)
        co_return failCancelled();
    if (auto stopping = m_stopping) {
        // Another stop began while this one waited for the start.
        co_await wait(stopping->waker);
        co_return stopping->result.value_or(failCancelled());
    }
    // Nothing to stop counts as success, and the wish to be connected is dropped as after a real
    // stop.
    if (!m_runtime) {
        m_wantsConnection = false;
        co_return Result<>{};
    }
    auto flight = std::make_shared<Flight>();
    m_stopping = flight;
    runStop(m_runtime, flight, answerWithin);
    co_await wait(flight->waker);
    if (!self)
        co_return flight->result.value_or(failCancelled());
    if (m_stopping == flight)
        m_stopping.reset();
    const Result<> result = flight->result.value_or(failCancelled());
    // Only a successful stop drops the runtime and the wish for a connection. After a failed one
    // both stay, so the process remains known and can be stopped again.
    if (result) {
        m_runtime.reset();
        m_wantsConnection = false;
    }
    co_return result;
}

QCoro::Task<> ConnectorService::runStop(std::shared_ptr<AppRuntimeProcess> runtime, std::shared_ptr<Flight> flight,
                                        std::optional<std::chrono::milliseconds> answerWithin)
{
    // Works only on the shared pointers it was given and never on the service, so the stop runs to
    // its end and wakes its waiters even if the service is destroyed meanwhile.
    flight->result = co_await runtime->stopWhenIdle(30s, {}, answerWithin);
    flight->waker->fire(1);
}

void ConnectorService::requireUpdate()
{
    // The flag makes each later start() refuse, and clearing the wish keeps recoverIfNeeded() from
    // trying. The runtime is told but not stopped here.
    m_updateRequired = true;
    m_wantsConnection = false;
    if (m_runtime)
        m_runtime->requireUpdate();
}

QCoro::Task<Result<>> ConnectorService::recoverIfNeeded()
{
    // Recovery is for a runtime that ended without a successful stop, because such a stop clears
    // both m_runtime and the wish. A computer that never had a runtime is left alone as well.
    if (!m_wantsConnection || m_starting || m_stopping || !m_runtime || !m_runtime->isFinished())
        co_return Result<>{};
    const QDateTime now = m_options.clock->now();
    if (now < m_nextRecovery)
        co_return Result<>{};
    // Set before the attempt, so a failed start uses up the interval too. After an attempt at
    // 12:00:00, calls do nothing until 12:00:30, and a call at exactly 12:00:30 tries again.
    m_nextRecovery = now.addSecs(30);
    co_return co_await start(std::nullopt);
}

QCoro::Task<Result<QString>> ConnectorService::copyClaudeSession(QString sessionId)
{
    if (!hasLiveRuntime())
        co_return failUser(QStringLiteral("Connect this computer first."));
    // The copied pointer keeps the runtime object alive during the call even when a stop resets
    // m_runtime.
    auto runtime = m_runtime;
    co_return co_await runtime->copyClaudeSession(std::move(sessionId), 40s);
}

// ---------------------------------------------------------------------------------------------
// Usage and history

QString ConnectorService::displayName(AssistantProvider provider)
{
    return marl::displayName(provider);
}

QCoro::Task<Result<QByteArray>> ConnectorService::agentUsage(AssistantProvider provider, QString executable,
                                                             CancelToken token)
{
    const AssistantProvider which = provider;
    ProcessRunner::Request request;
    request.executable = m_paths.node();
    request.arguments = {join(scriptFolder(), QStringLiteral("app-agent-usage.mjs")), rawValue(provider), executable};
    // The script is given the assistant's executable, so it gets the PATH with the user's tool
    // folders instead of the bare system one.
    request.environment = assistantEnvironment();
    request.timeout = 35s;
    request.killAfter = 5s;
    request.pipeGrace = 2s;
    request.token = token;
    const auto run = co_await ProcessRunner::run(std::move(request));
    if (!run)
        co_return fail(run.error());
    // Tested before the exit status, so that a child ended by a cancellation is reported as
    // cancelled and not as unavailable usage.
    if (token.isCancelled())
        co_return failCancelled();
    if (run->status != 0 || run->timedOut)
        co_return failUser(displayName(which) + QStringLiteral(" usage is unavailable."));
    co_return run->output.toUtf8();
}

QCoro::Task<Result<QByteArray>> ConnectorService::history(QJsonObject request, CancelToken token)
{
    // A private scratch folder per call, removed on every path.
    QString parent = m_options.scratchParent;
    // The folder given in the options comes first, then the user's runtime directory. If the
    // result is empty or not a folder, the general temporary folder is used.
    if (parent.isEmpty())
        parent = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (parent.isEmpty() || !QFileInfo(parent).isDir())
        parent = QDir::tempPath();
    // mkdtemp() replaces the six X characters in this buffer, so it must be writable, and the real
    // name is read back from it afterwards. The new folder is accessible to its owner only.
    QByteArray pattern = QFile::encodeName(join(parent, QStringLiteral("marl-history-XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        co_return failUser(QStringLiteral("Could not create a folder for the session history: %1").arg(systemReason()));
    const QString scratch = QFile::decodeName(pattern);
    // The guard lives in the coroutine frame, so its destructor runs at every return below. The
    // result is read into memory before that happens.
    struct Cleanup {
        QString path;
        ~Cleanup() { QDir(path).removeRecursively(); }
    } cleanup{scratch};

    const QString requestFile = join(scratch, QStringLiteral("request"));
    const QString resultFile = join(scratch, QStringLiteral("result"));
    {
        const QByteArray bytes = QJsonDocument(request).toJson(QJsonDocument::Compact);
        // O_EXCL makes the call fail if the name already exists, and mode 0600 keeps the request
        // readable by its owner only.
        const int fd = ::open(QFile::encodeName(requestFile).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            co_return failUser(QStringLiteral("Could not write the history request: %1").arg(systemReason()));
        const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
        ::close(fd);
        if (!written)
            co_return failUser(QStringLiteral("Could not write the history request: %1").arg(systemReason()));
    }

    // An import has its own time limit, separate from the one the other actions share.
    const bool import = request.value(QStringLiteral("action")) == QJsonValue(QStringLiteral("import"));
    ProcessRunner::Request run;
    run.executable = m_paths.node();
    run.arguments = {join(scriptFolder(), QStringLiteral("app-history.mjs")), requestFile, resultFile};
    // This child gets just these two variables, not baseEnvironment(): no PATH, locale or session
    // variables are listed.
    run.environment = Environment{{QStringLiteral("HOME"), m_paths.home},
                                  {QStringLiteral("MARL_CONNECTOR_CONFIG_DIR"), m_paths.configDirectory()}};
    run.timeout = import ? m_options.historyImportTimeout : m_options.historyTimeout;
    run.killAfter = 5s;
    run.pipeGrace = 2s;
    run.token = token;
    const auto result = co_await ProcessRunner::run(std::move(run));
    if (!result)
        co_return fail(result.error());
    if (token.isCancelled())
        co_return failCancelled();
    // A timeout is told apart inside the failed status, because its message suggests a smaller
    // request while the general one points at file access.
    if (result->status != 0) {
        if (result->timedOut)
            co_return failUser(QStringLiteral("Reading session history took too long. Try again with fewer projects."));
        co_return failUser(
            QStringLiteral("Marl could not read the local session history. Check access to the files and try again."));
    }
    QFile file(resultFile);
    if (!file.open(QIODevice::ReadOnly))
        co_return failUser(QStringLiteral("Could not read the history result: %1").arg(file.errorString()));
    co_return file.readAll();
}

} // namespace marl

namespace marl {

namespace {

// The result file as the action's record, or the one sentence for an answer that does not read.
template<typename Record>
Result<Record> decodedHistory(const Result<QByteArray> &bytes)
{
    // An error from the run keeps its own message. Only bytes that arrived but do not decode get
    // the general sentence.
    if (!bytes)
        return fail(bytes.error());
    if (auto record = Record::decode(*bytes))
        return *record;
    return failUser(ConnectorService::historyUnreadable);
}

} // namespace

QCoro::Task<Result<HistoryCatalog>> ConnectorService::historyCatalog(HistoryRequest request, CancelToken token)
{
    // The four history calls differ only in the record they decode, so the request's action has to
    // be the one that produces that record. The request is a by-value parameter and stays valid
    // across the wait.
    const auto bytes = co_await history(request.toJson(), token);
    co_return decodedHistory<HistoryCatalog>(bytes);
}

QCoro::Task<Result<HistoryScan>> ConnectorService::historyScan(HistoryRequest request, CancelToken token)
{
    const auto bytes = co_await history(request.toJson(), token);
    co_return decodedHistory<HistoryScan>(bytes);
}

QCoro::Task<Result<HistoryPreview>> ConnectorService::historyPreview(HistoryRequest request, CancelToken token)
{
    const auto bytes = co_await history(request.toJson(), token);
    co_return decodedHistory<HistoryPreview>(bytes);
}

QCoro::Task<Result<Location>> ConnectorService::historyLocation(HistoryRequest request, CancelToken token)
{
    const auto bytes = co_await history(request.toJson(), token);
    co_return decodedHistory<Location>(bytes);
}

} // namespace marl
