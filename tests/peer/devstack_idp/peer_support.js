// What the peer scripts share: a check that counts failures, a JSON GET (admin and JWKS) and an
// in-memory storage for the reference client.
'use strict';
const http = require('http');
const https = require('https');

let failures = 0;
function check(condition, what) {
  console.log(`${condition ? 'ok  ' : 'FAIL'} ${what}`);
  if (!condition) failures += 1;
}

function failureCount() {
  return failures;
}

function getJson(url) {
  const lib = url.startsWith('https:') ? https : http;
  return new Promise((resolve, reject) => {
    lib.get(url, (res) => {
      let data = '';
      res.on('data', (c) => { data += c; });
      res.on('end', () => {
        try { resolve(JSON.parse(data)); } catch (e) { reject(new Error(`${url}: ${data}`)); }
      });
    }).on('error', reject);
  });
}

function memoryStorage() {
  const items = {};
  return {
    setItem: (k, v) => { items[k] = String(v); },
    getItem: (k) => (k in items ? items[k] : null),
    removeItem: (k) => { delete items[k]; },
    clear: () => { for (const k of Object.keys(items)) delete items[k]; },
  };
}

module.exports = { check, failureCount, getJson, memoryStorage };
