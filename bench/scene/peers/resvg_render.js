// Draws an SVG file with resvg-js (one thread) and prints, for each draw,
// its wall and CPU seconds, parsing included, without node's start-up and the
// module load:
//   node resvg_render.js FILE WIDTH HEIGHT RUNS
'use strict';
const { Resvg } = require('@resvg/resvg-js');
const fs = require('fs');

const [file, width, height, runs] = process.argv.slice(2);
const svg = fs.readFileSync(file);
const times = [];
for (let i = 0; i < Number(runs || 1); ++i) {
  const t0 = process.hrtime.bigint();
  const c0 = process.cpuUsage();
  const image = new Resvg(svg, { fitTo: { mode: 'width', value: Number(width) }, font: { loadSystemFonts: false } }).render();
  const t1 = process.hrtime.bigint();
  const cpu = process.cpuUsage(c0);
  if (image.width !== Number(width) || image.height !== Number(height)) {
    console.error(`resvg_render: drew ${image.width} x ${image.height}`);
    process.exit(1);
  }
  times.push(`${Number(t1 - t0) / 1e9} ${(cpu.user + cpu.system) / 1e6}`);
}
console.log(times.join(' '));
