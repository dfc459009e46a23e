// app-runtime.mjs <config-folder>: the long-running runtime, JSON lines on standard input and output.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';
import { behaviour, record, version, writeJsonAtomically, post } from './fake-common.mjs';

const [configDir] = process.argv.slice(2);
const b = behaviour(configDir);
const r = b.runtime || {};
record(configDir, { script: 'app-runtime' });
const say = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const backend = process.env.MARL_APP_BACKEND;
let state = 'starting';
let lastError = null;
let updateRequired = false;

// The link the pairing saved: the runtime reports under it.
function credentials() {
    try {
        const c = JSON.parse(fs.readFileSync(path.join(configDir, 'config.json'), 'utf8')).credentials;
        return (c && typeof c.deviceId === 'string') ? c : null;
    } catch {
        return null;
    }
}

if (r.ignoreTerm) process.on('SIGTERM', () => {});

// Only into a folder that is still there: a runtime that outlives what started it by a moment
// must not make its folder (and the test's home around it) again.
function writeStatus() {
    writeJsonAtomically(path.join(configDir, 'status.json'), {
        version: version(b), pid: process.pid, parentPid: process.ppid, owner: 'app',
        updatedAt: Date.now(), baseURL: backend, state, connected: state === 'connected',
        lastError, eventGap: false, sessions: [], integrationSetup: [],
    }, { makeFolder: false });
    const link = credentials();
    return post(backend, 'mac/connector/status', { deviceId: link?.deviceId, state, pid: process.pid, updateRequired },
        link ? { authorization: `Bearer ${link.token}` } : {});
}
const heartbeat = setInterval(writeStatus, 1000);

function exitSoon(code, delay) {
    setTimeout(() => {
        clearInterval(heartbeat);
        process.exit(code);
    }, delay || 0);
}

writeStatus();
if (typeof r.exitCode === 'number') {
    exitSoon(r.exitCode, 50);
} else if (typeof r.error === 'string') {
    lastError = r.error;
    say({ type: 'app_error', message: r.error });
} else {
    setTimeout(async () => {
        state = 'connected';
        // The service hears of the connection before the application does.
        await writeStatus();
        say({ type: 'app_ready' });
        if (r.hangAfterReady) hang();
        if (typeof r.errorAfterReady === 'string') say({ type: 'app_error', message: r.errorAfterReady });
        if (typeof r.exitAfterMs === 'number') exitSoon(r.exitExitCode ?? 1, r.exitAfterMs);
    }, r.readyDelayMs || 0);
}

// Alive but answering nothing: no more status, no line read, SIGTERM ignored (only a kill ends it).
let hung = false;
function hang() {
    hung = true;
    clearInterval(heartbeat);
    process.on('SIGTERM', () => {});
    process.stdin.pause();
    setInterval(() => {}, 1 << 30);
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
    if (hung) return;
    let message;
    try {
        message = JSON.parse(line);
    } catch {
        return;
    }
    record(configDir, { script: 'app-runtime-line', line });
    switch (message.type) {
    case 'stop':
        if (r.busy) {
            say({ type: 'app_stop', ready: false });
            break;
        }
        say({ type: 'app_stop', ready: true });
        if (r.ignoreStop) break;
        state = 'stopped';
        writeStatus();
        exitSoon(0, r.stopDelayMs);
        break;
    case 'require_update':
        updateRequired = true;
        lastError = 'An application update is required.';
        writeStatus();
        break;
    case 'claude_copy':
        setTimeout(() => {
            if (r.copyRefusalSilent) say({ type: 'claude_copy', request: message.request });
            else if (r.copyRefusal) say({ type: 'claude_copy', request: message.request, message: r.copyRefusal });
            else say({ type: 'claude_copy', request: message.request, sessionId: crypto.randomUUID() });
        }, r.copyDelayMs || 0);
        break;
    default:
        break;
    }
});
// The application went away: nobody can stop us any more, so stop by ourselves.
lines.on('close', () => {
    if (!r.ignoreStop && !hung) exitSoon(0, 0);
});
