// SheetJS: read the workbook and touch every cell of every sheet; prints the seconds taken.
const XLSX = require("xlsx");
const t = process.hrtime.bigint();
const book = XLSX.readFile(process.argv[2]);
let n = 0;
for (const name of book.SheetNames) {
  const ws = book.Sheets[name];
  if (!ws["!ref"]) continue;
  const range = XLSX.utils.decode_range(ws["!ref"]);
  for (let r = range.s.r; r <= range.e.r; ++r)
    for (let c = range.s.c; c <= range.e.c; ++c) {
      const cell = ws[XLSX.utils.encode_cell({ r, c })];
      if (cell && cell.v !== undefined) ++n;
    }
}
console.log(Number(process.hrtime.bigint() - t) / 1e9, n);
