// app-setup.mjs <config-folder> <backend> <environment-word> [--terminal-default]
import fs from 'node:fs';
import path from 'node:path';
import { behaviour, record, version, hang } from './fake-common.mjs';

const [configDir, backend, environmentWord, flag] = process.argv.slice(2);
const b = behaviour(configDir);
record(configDir, { script: 'app-setup' });
const say = (o) => process.stdout.write(JSON.stringify(o) + '\n');

if (flag === '--terminal-default') {
    if (b.terminal === 'fail') {
        process.stderr.write('could not write the terminal command\n');
        process.exit(1);
    }
    const home = process.env.HOME;
    const command = path.join(home, '.local/bin/marl-connector');
    fs.mkdirSync(path.dirname(command), { recursive: true });
    const entry = path.join(path.dirname(new URL(import.meta.url).pathname), 'cli.mjs');
    fs.writeFileSync(command,
        '#!/bin/sh\n# Marl app command\n' +
        `# Marl terminal: ${JSON.stringify({ directory: configDir, backend })}\n` +
        `exec ${JSON.stringify(process.execPath)} ${JSON.stringify(entry)} --config-dir ${JSON.stringify(configDir)} "$@"\n`,
        { mode: 0o755 });
    process.exit(0);
}

const mode = b.setup || 'ok';
if (mode === 'hang') {
    if (b.ignoreTerm) process.on('SIGTERM', () => {});
    say({ type: 'progress', stage: 'inspect' });
    hang();
} else {
    fs.mkdirSync(configDir, { recursive: true, mode: 0o700 });
    if (mode !== 'silent') {
        say({ phase: 'download' });
        for (const stage of ['inspect', 'verify_package', 'install', 'find_assistants'])
            say({ type: 'progress', stage });
        process.stdout.write('a line for people, not JSON\n');
    }
    switch (mode) {
    case 'silent':
        break;
    case 'garbage':
        process.stdout.write('this is not JSON\n');
        break;
    case 'previous-app-running':
        say({ type: 'result', ok: false, code: 'PREVIOUS_APP_RUNNING', message: 'Another copy is connected.' });
        break;
    case 'message':
        say({ type: 'result', ok: false, message: b.setupMessage || 'The fake connector says no.' });
        break;
    default:
        say({ type: 'result', ok: true, version: version(b), backend, installation: environmentWord });
    }
    process.exit(mode === 'exit-nonzero' ? 1 : 0);
}
