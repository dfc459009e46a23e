// app-history.mjs <request-file> <result-file>
import fs from 'node:fs';
import { behaviour, record, hang } from './fake-common.mjs';

const [requestFile, resultFile] = process.argv.slice(2);
const configDir = process.env.MARL_CONNECTOR_CONFIG_DIR || '.';
const b = behaviour(configDir);
let request = null;
try {
    request = JSON.parse(fs.readFileSync(requestFile, 'utf8'));
} catch {
    process.exit(3);
}
record(configDir, { script: 'app-history', request, requestFile, resultFile });
const mode = b.history || 'ok';
if (mode === 'hang') hang();
else if (mode === 'fail') process.exit(1);
else if (mode === 'no-result') process.exit(0);
else {
    const answers = {
        locate: { available: true },
        scan: { projects: [] },
        read: { messages: [] },
    };
    const catalog = { entries: [] };
    if (request.action === 'import') Object.assign(catalog, { imported: 0, skipped: 0 });
    fs.writeFileSync(resultFile, JSON.stringify(answers[request.action] ?? catalog), { mode: 0o600 });
}
