// Draws SVG test files with resvg-js in one process, one Resvg a file, the
// corpus fonts read once, each at its reference PNG's size, and writes
// OUTDIR/ID.png unless OUTDIR is "-":
//   node resvg_corpus.js CORPUS OUTDIR [SCALE] < ids
// Ids are test paths relative to CORPUS without ".svg", one a line. SCALE
// (default 1) multiplies the reference size. Prints one line:
//   drawn N of M; user U s; system S s; wall W s
// the times those of the drawing and encoding (node's start-up, the module
// load and the font reading left out).
'use strict';
const { Resvg } = require('@resvg/resvg-js');
const fs = require('fs');
const path = require('path');

const [corpusArg, outdirArg, scaleText] = process.argv.slice(2);
const corpus = path.resolve(corpusArg);
const outdir = outdirArg === '-' ? '-' : path.resolve(outdirArg);
const scale = Number(scaleText || 1);
// RESVG_CORPUS_NO_PNG=1: draw only, no PNG encoding (nothing written).
const noPng = Boolean(process.env.RESVG_CORPUS_NO_PNG);
const ids = fs.readFileSync(0, 'utf8').split('\n').filter((l) => l.length > 0);
const fontDir = path.join(corpus, 'fonts');
// The generic families as the suite's own harness maps them.
const font = {
  // RESVG_CORPUS_NO_FONTS=1: no fonts at all (text is not drawn), the
  // cheapest set-up of each Resvg.
  fontDirs: fs.existsSync(fontDir) && !process.env.RESVG_CORPUS_NO_FONTS ? [fontDir] : [],
  loadSystemFonts: false,
  defaultFontFamily: 'Noto Serif',
  serifFamily: 'Noto Serif',
  sansSerifFamily: 'Noto Sans',
  cursiveFamily: 'Yellowtail',
  fantasyFamily: 'Sedgwick Ave Display',
  monospaceFamily: 'Noto Mono',
};

function pngWidth(file) {
  const b = fs.readFileSync(file);
  return b.readUInt32BE(16);
}

const c0 = process.cpuUsage();
const t0 = process.hrtime.bigint();
let drawn = 0;
for (const id of ids) {
  let width;
  try {
    width = Math.round(pngWidth(path.join(corpus, id + '.png')) * scale);
  } catch (e) {
    continue;
  }
  try {
    if (process.env.RESVG_CORPUS_TRACE) process.stderr.write(id + '\n');
    const svgFile = path.join(corpus, id + '.svg');
    const svg = fs.readFileSync(svgFile);
    // Relative hrefs resolve from the working folder (the options take no
    // resources folder: an option it does not know, like a font given as
    // bytes, makes resvg-js drop all of them).
    process.chdir(path.dirname(svgFile));
    const options = { fitTo: { mode: 'width', value: width }, font };
    const r = new Resvg(svg, options);
    const image = r.render();
    const png = noPng ? null : image.asPng();
    if (png && outdir !== '-') {
      const out = path.join(outdir, id + '.png');
      fs.mkdirSync(path.dirname(out), { recursive: true });
      fs.writeFileSync(out, png);
    }
    ++drawn;
    if (process.env.RESVG_CORPUS_TIMES) { const u = process.cpuUsage(c0); process.stderr.write(((u.user + u.system) / 1e6).toFixed(3) + ' ' + id + '\n'); }
  } catch (e) {
    // A file resvg refuses counts as not drawn.
  }
}
const wall = Number(process.hrtime.bigint() - t0) / 1e9;
const cpu = process.cpuUsage(c0);
console.log(`drawn ${drawn} of ${ids.length}; user ${(cpu.user / 1e6).toFixed(3)} s; system ${(cpu.system / 1e6).toFixed(3)} s; wall ${wall.toFixed(3)} s`);
