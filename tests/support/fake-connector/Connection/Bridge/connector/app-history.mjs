// app-history.mjs <request-file> <result-file>
//
// The stand-in history script. It reads "session files" from a fixture folder (the behaviour's
// `historyRoot`, else fake-history/ beside this script): sessions/*.json, each
// { provider, sessionID, project, title, ageDays | modified, messages: [{ role, text }] }.
// A project starting with "@/" lies inside the fixture folder, one starting with "~/" inside HOME.
// Files that are not JSON objects count as unreadable. Imports are kept per owner in
// <config>/fake-history/<owner>.json. Recent means changed within the last 30 days.
import fs from 'node:fs';
import path from 'node:path';
import { behaviour, record, hang, here } from './fake-common.mjs';

const [requestFile, resultFile] = process.argv.slice(2);
const configDir = process.env.MARL_CONNECTOR_CONFIG_DIR || '.';
const home = process.env.HOME || '/';
const b = behaviour(configDir);
let request = null;
try {
    request = JSON.parse(fs.readFileSync(requestFile, 'utf8'));
} catch {
    process.exit(3);
}
let folderMode = null;
try {
    folderMode = fs.statSync(path.dirname(requestFile)).mode & 0o777;
} catch {
    // Reported as null.
}
record(configDir, { script: 'app-history', request, requestFile, resultFile, folderMode });

const mode = b.history || 'ok';
const write = (value) => fs.writeFileSync(resultFile, typeof value === 'string' ? value : JSON.stringify(value), { mode: 0o600 });

if (mode === 'hang') hang();
else if (mode === 'fail') process.exit(1);
else if (mode === 'exit-3') process.exit(3);
else if (mode === 'no-result') process.exit(0);
else if (mode === 'garbage') { write('{"entries": [ '); process.exit(0); }
else if (b.historyResult !== undefined) { write(b.historyResult); process.exit(0); }
else {
    const answer = respond(request);
    if (answer === null) process.exit(2);
    write(answer);
    if (mode === 'linger') {
        // The answer is written; the script stays until it is stopped.
        fs.writeFileSync(`${resultFile}.done`, '');
        hang();
    }
}

function fixtureRoot() {
    return b.historyRoot || path.join(here, 'fake-history');
}

function expand(project) {
    if (typeof project !== 'string') return project;
    if (project.startsWith('@/')) return path.join(fixtureRoot(), project.slice(2));
    if (project.startsWith('~/')) return path.join(home, project.slice(2));
    return project;
}

// Every session file of the fixture: { sessions, unreadable }.
function readFixture() {
    const folder = path.join(fixtureRoot(), 'sessions');
    const sessions = [];
    let unreadable = 0;
    let names = [];
    try {
        names = fs.readdirSync(folder).filter((n) => n.endsWith('.json')).sort();
    } catch {
        return { sessions, unreadable };
    }
    const now = Date.now();
    for (const name of names) {
        let s = null;
        try {
            s = JSON.parse(fs.readFileSync(path.join(folder, name), 'utf8'));
        } catch {
            s = null;
        }
        if (!s || typeof s !== 'object' || Array.isArray(s)) {
            unreadable += 1;
            continue;
        }
        const modified = typeof s.ageDays === 'number' ? now - s.ageDays * 86400000 : s.modified;
        sessions.push({
            provider: s.provider,
            sessionID: s.sessionID,
            project: expand(s.project),
            title: s.title,
            modified,
            messages: Array.isArray(s.messages) ? s.messages : [],
            recent: typeof modified === 'number' ? now - modified <= 30 * 86400000 : true,
        });
    }
    return { sessions, unreadable };
}

function same(a, b) {
    return a.provider === b.provider && String(a.sessionID).toLowerCase() === String(b.sessionID).toLowerCase();
}

function storeFile(owner) {
    return path.join(configDir, 'fake-history', `${Buffer.from(String(owner)).toString('hex') || 'none'}.json`);
}

function load(owner) {
    try {
        const stored = JSON.parse(fs.readFileSync(storeFile(owner), 'utf8'));
        return Array.isArray(stored.entries) ? stored.entries : [];
    } catch {
        return [];
    }
}

function save(owner, entries) {
    fs.mkdirSync(path.dirname(storeFile(owner)), { recursive: true, mode: 0o700 });
    fs.writeFileSync(storeFile(owner), JSON.stringify({ entries }), { mode: 0o600 });
}

// The catalog as the application reads it: the stored messages stay behind.
function catalog(entries, extra = {}) {
    return {
        entries: entries.map(({ provider, sessionID, project, title, modified }) => ({ provider, sessionID, project, title, modified })),
        ...extra,
    };
}

function respond(req) {
    if (!req || typeof req.owner !== 'string') return null;
    const owner = req.owner;
    switch (req.action) {
    case 'scan': {
        const { sessions, unreadable } = readFixture();
        const folders = new Map();
        for (const s of sessions.filter((x) => x.recent)) {
            const f = folders.get(s.project) || { path: s.project, count: 0, latest: 0 };
            f.count += 1;
            f.latest = Math.max(f.latest, typeof s.modified === 'number' ? s.modified : 0);
            folders.set(s.project, f);
        }
        const ordered = [...folders.values()].sort((a, b) => b.latest - a.latest);
        return { folders: ordered.map(({ path: p, count }) => ({ path: p, count })), skipped: unreadable };
    }
    case 'list':
        return catalog(load(owner));
    case 'import': {
        if (!Array.isArray(req.projects)) return null;
        const { sessions, unreadable } = readFixture();
        const chosen = sessions.filter((s) => s.recent && req.projects.includes(s.project));
        const entries = load(owner).filter((e) => !chosen.some((c) => same(c, e)));
        for (const s of chosen) {
            const { recent, ...kept } = s;
            entries.push(kept);
        }
        entries.sort((a, b) => (b.modified ?? 0) - (a.modified ?? 0));
        save(owner, entries);
        return catalog(entries, { imported: chosen.length, skipped: unreadable });
    }
    case 'remove': {
        if (!Array.isArray(req.projects)) return null;
        const entries = load(owner).filter((e) => !req.projects.includes(e.project));
        save(owner, entries);
        return catalog(entries);
    }
    case 'read': {
        const found = load(owner).find((e) => same(e, req));
        if (!found) return null;
        const limit = typeof b.previewLimit === 'number' ? b.previewLimit : 8;
        const messages = found.messages || [];
        return messages.length > limit
            ? { messages: messages.slice(-limit), shortened: true }
            : { messages, shortened: false };
    }
    case 'locate': {
        const { sessions } = readFixture();
        return { available: sessions.some((s) => same(s, req)) };
    }
    default:
        return null;
    }
}
