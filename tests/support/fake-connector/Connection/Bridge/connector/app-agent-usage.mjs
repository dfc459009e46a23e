// app-agent-usage.mjs claude|codex|grok <executable>: prints an AgentUsageReport.
import { behaviour, record, hang } from './fake-common.mjs';

const [provider, executable] = process.argv.slice(2);
const configDir = process.env.MARL_CONNECTOR_CONFIG_DIR || '.';
const b = behaviour(configDir);
record(configDir, { script: 'app-agent-usage' });
const mode = b.usage || 'ok';
if (mode === 'hang') {
    process.stdout.write(JSON.stringify({ state: 'available', windows: [] }));
    hang();
} else if (mode === 'fail') {
    process.stderr.write(`no usage for ${provider}\n`);
    process.exit(1);
} else if (mode === 'garbage') {
    process.stdout.write('usage: unknown\n');
} else {
    process.stdout.write(JSON.stringify({
        state: 'available',
        windows: [
            { kind: 'session', usedPercent: 12.5, windowDurationMins: 300, resetsAt: 1767225600 },
            { kind: 'weekly', usedPercent: 40 },
        ],
        provider, executable,
    }) + '\n');
}
