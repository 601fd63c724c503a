// Refuses a lock file that would let `npm ci` install anything unchecked:
// every package must carry a sha512 integrity hash, which npm ci verifies
// against each downloaded tarball (a mismatch fails the install), and one
// that names where to fetch it from must name the public registry.
// Usage: node lock_check.mjs package-lock.json
import fs from "node:fs";

const lock = JSON.parse(fs.readFileSync(process.argv[2], "utf8"));
const bad = [];
for (const [where, entry] of Object.entries(lock.packages ?? {})) {
  if (where === "" || entry.link) continue;
  if (entry.resolved !== undefined && !entry.resolved.startsWith("https://registry.npmjs.org/"))
    bad.push(`${where}: not from the registry`);
  if (!/^sha512-[A-Za-z0-9+/]+=*$/.test(entry.integrity ?? "")) bad.push(`${where}: no sha512 integrity`);
}
if (lock.lockfileVersion < 2 || Object.keys(lock.packages ?? {}).length < 2) bad.push("lock file has no package list");
if (bad.length) {
  console.error(`lock_check: ${process.argv[2]}:\n  ${bad.join("\n  ")}`);
  process.exit(1);
}
