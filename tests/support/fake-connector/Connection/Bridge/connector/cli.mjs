// cli.mjs pair --config-dir <dir> --backend <backend> --bridge-dir <dir>   (the code on standard input)
// cli.mjs --config-dir <dir> claude --new|--resume <id>
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { behaviour, record, writeJsonAtomically, post, hang, readAllStdin } from './fake-common.mjs';

const args = process.argv.slice(2);
const option = (name) => {
    const i = args.indexOf(name);
    return i >= 0 ? args[i + 1] : undefined;
};
const configDir = option('--config-dir');
const b = behaviour(configDir || '.');

if (args[0] === 'pair') {
    const backend = option('--backend');
    const bridgeDir = option('--bridge-dir');
    const input = await readAllStdin();
    const code = input.split('\n')[0];
    record(configDir, { script: 'cli-pair', input });
    const mode = b.pair || 'ok';
    if (mode === 'hang') {
        hang();
    } else if (mode === 'rate-limited') {
        process.stderr.write('Too many pairing attempts. Wait a minute.\n');
        process.exit(1);
    } else if (mode === 'fail' || !/^\d{6}$/.test(code)) {
        process.stderr.write('The pairing code was not accepted.\n');
        process.exit(1);
    } else {
        const claimed = await post(backend, 'mac/pair/claim', { code, hostname: os.hostname() || 'fake-computer' });
        const deviceId = (claimed && typeof claimed.deviceId === 'string') ? claimed.deviceId
            : (b.deviceId || crypto.randomUUID());
        const token = (claimed && typeof claimed.token === 'string') ? claimed.token : 'fake';
        // A service that asks for the owner's approval names the number; the link waits for it.
        const approvalCode = (claimed && typeof claimed.approvalCode === 'string') ? claimed.approvalCode : null;
        const matching = approvalCode ?? (b.matchingNumber ?? '042');
        if (bridgeDir) fs.mkdirSync(bridgeDir, { recursive: true, mode: 0o700 });
        const config = { version: 1, baseURL: backend, credentials: { deviceId, token }, updatePolicy: 'app' };
        if (approvalCode) config.approval = { code: approvalCode };
        writeJsonAtomically(path.join(configDir, 'config.json'), config);
        process.stdout.write('Linking this computer...\n');
        if (matching) process.stdout.write(`Matching number: ${matching}\n`);
        process.stdout.write('Linked.\n');
        process.exit(0);
    }
} else if (args.includes('claude')) {
    record(configDir, { script: 'cli-claude' });
    const resume = option('--resume');
    const id = resume || option('--new');
    process.stdout.write(`${resume ? 'Resuming' : 'Starting'} Claude Code session ${id}\n`);
    process.exit(0);
} else {
    process.stderr.write('usage: cli.mjs pair|claude ...\n');
    process.exit(2);
}
