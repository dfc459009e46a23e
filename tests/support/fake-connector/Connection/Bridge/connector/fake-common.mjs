// Shared helpers of the fake connector scripts.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const here = path.dirname(fileURLToPath(import.meta.url));

export function behaviour(configDir) {
    try {
        return JSON.parse(fs.readFileSync(path.join(configDir, 'fake-connector.json'), 'utf8'));
    } catch {
        return {};
    }
}

export function record(configDir, entry) {
    try {
        fs.mkdirSync(configDir, { recursive: true, mode: 0o700 });
        fs.appendFileSync(path.join(configDir, 'fake-calls.jsonl'),
            JSON.stringify({ ...entry, argv: process.argv.slice(2), env: process.env, cwd: process.cwd(), pid: process.pid, ppid: process.ppid }) + '\n');
    } catch {
        // Recording is for tests only.
    }
}

export function version(b) {
    if (b.runtime && typeof b.runtime.version === 'string') return b.runtime.version;
    try {
        return fs.readFileSync(path.join(here, 'VERSION'), 'utf8').trim();
    } catch {
        return '1.0.0';
    }
}

// Without makeFolder a missing folder is left missing and nothing is written.
export function writeJsonAtomically(file, value, { makeFolder = true } = {}) {
    if (makeFolder) fs.mkdirSync(path.dirname(file), { recursive: true, mode: 0o700 });
    const temp = `${file}.${process.pid}.tmp`;
    try {
        fs.writeFileSync(temp, JSON.stringify(value), { mode: 0o600 });
    } catch (error) {
        if (makeFolder || error.code !== 'ENOENT') throw error;
        return false;
    }
    fs.renameSync(temp, file);
    return true;
}

export async function post(backend, route, body, headers = {}) {
    // Only a service on this machine is ever contacted.
    if (!backend || !/^http:\/\/(127\.0\.0\.1|localhost|\[::1\])(:\d+)?(\/|$)/.test(backend)) return null;
    try {
        const url = backend.replace(/\/$/, '') + '/' + route;
        const reply = await fetch(url, {
            method: 'POST',
            headers: { 'content-type': 'application/json', ...headers },
            body: JSON.stringify(body),
            signal: AbortSignal.timeout(3000),
        });
        if (!reply.ok) return null;
        return await reply.json();
    } catch {
        return null;
    }
}

export function hang() {
    setInterval(() => {}, 1 << 30);
}

export function readAllStdin() {
    return new Promise((resolve) => {
        const chunks = [];
        process.stdin.on('data', (c) => chunks.push(c));
        process.stdin.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
        process.stdin.on('error', () => resolve(Buffer.concat(chunks).toString('utf8')));
    });
}
