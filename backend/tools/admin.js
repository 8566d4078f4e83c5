'use strict';
// Operator commands against the running backend on this machine.
// Usage: node tools/admin.js seed [--tasks LIST] [--review native|default|advanced]
//        node tools/admin.js report [productKey]
//        node tools/admin.js media NAME   (the stored file's bytes on standard output)
//        node tools/admin.js screenshot reject PRODUCT VIEWID
//        node tools/admin.js screenshot replace PRODUCT VIEWID FILE   (a JPEG or PNG)
const fs = require('fs');
const config = require('../config');

async function call(fn, body) {
  const masterKey = config.readSecret('master.key');
  if (!masterKey) throw new Error(`no master key in ${config.stateDir}: is the backend started?`);
  const res = await fetch(`http://127.0.0.1:${config.port}${config.mountPath}/functions/${fn}`, {
    method: 'POST',
    headers: {
      'X-Parse-Application-Id': config.appId,
      'X-Parse-Master-Key': masterKey,
      'Content-Type': 'application/json',
    },
    body: JSON.stringify(body),
  });
  const json = await res.json();
  if (!('result' in json)) throw new Error(json.error || `HTTP ${res.status}`);
  return json.result;
}

function options(args) {
  const out = {};
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--fixtures-only') { out.fixturesOnly = true; continue; }
    const m = /^--(tasks|review)(?:=(.*))?$/.exec(args[i]);
    if (!m) throw new Error(`unknown option ${args[i]}`);
    out[m[1]] = m[2] !== undefined ? m[2] : args[++i];
    if (out[m[1]] === undefined) throw new Error(`--${m[1]} needs a value`);
  }
  return out;
}

async function main() {
  const [cmd, ...rest] = process.argv.slice(2);
  if (cmd === 'seed') {
    const r = await call('adminSeed', options(rest));
    for (const p of r.products) {
      console.log(`seeded ${p.productKey}: review=${p.review} tasks=${p.tasks.join(',') || 'none'}`);
    }
    console.log(`forum administrator: ${r.forumAdmin.username} (campaign ${r.forumAdmin.campaignId}); password in ${config.stateDir}/forum-admin.password`);
  } else if (cmd === 'report') {
    process.stdout.write(await call('adminReport', { productKey: rest[0] || 'vld-demo-product' }));
  } else if (cmd === 'media' && rest.length === 1) {
    process.stdout.write(Buffer.from((await call('adminMedia', { name: rest[0] })).base64, 'base64'));
  } else if (cmd === 'screenshot' && ((rest[0] === 'reject' && rest.length === 3) || (rest[0] === 'replace' && rest.length === 4))) {
    const [action, productKey, viewText, file] = rest;
    if (!/^[1-9][0-9]*$/.test(viewText)) throw new Error(`VIEWID must be a view id (a number), not "${viewText}"`);
    const body = { action, productKey, viewId: Number(viewText) };
    if (file !== undefined) body.base64 = fs.readFileSync(file).toString('base64');
    const r = await call('adminScreenshot', body);
    console.log(`${action === 'reject' ? 'rejected the screenshot of' : 'replaced the screenshot of'} view ${r.viewId} ${JSON.stringify(r.viewName)} of ${productKey}; screenVer=${r.screenVer}`);
  } else {
    throw new Error('usage: admin.js seed [--tasks LIST] [--review TYPE] | report [productKey] | media NAME'
      + ' | screenshot reject PRODUCT VIEWID | screenshot replace PRODUCT VIEWID FILE');
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
