'use strict';
// Reads an ISOXML TaskData zip with the independent `isoxml` package and
// prints what it found as JSON: the partfields with their boundaries, the
// tasks, and each task's time log record by record. Offline: the package
// is in node_modules beside this file (scripts/deps puts it there).
const fs = require('fs');
const { ISOXMLManager } = require('isoxml');

async function main() {
  const manager = new ISOXMLManager();
  await manager.parseISOXMLFile(new Uint8Array(fs.readFileSync(process.argv[2])), 'application/zip');
  const root = manager.rootElement.attributes;
  const out = {
    warnings: manager.getWarnings(),
    version: manager.options.version,
    devices: (root.Device || []).map((d) => d.attributes.DeviceDesignator),
    partfields: (root.Partfield || []).map((p) => ({
      designator: p.attributes.PartfieldDesignator,
      area: p.attributes.PartfieldArea,
      polygons: (p.attributes.PolygonnonTreatmentZoneonly || []).map((pln) => ({
        type: pln.attributes.PolygonType,
        area: pln.attributes.PolygonArea,
        points: (pln.attributes.LineString || []).flatMap((l) => (l.attributes.Point || []).map((pt) => [pt.attributes.PointNorth, pt.attributes.PointEast])),
      })),
    })),
    tasks: (root.Task || []).map((t) => {
      const task = {
        designator: t.attributes.TaskDesignator,
        status: t.attributes.TaskStatus,
        start: t.attributes.Time && t.attributes.Time[0] ? t.attributes.Time[0].attributes.Start : null,
        records: [],
        values: [],
      };
      for (const log of t.attributes.TimeLog || []) {
        const parsed = log.parseBinaryFile();
        task.errors = log.parsingErrors;
        task.values = parsed.valuesInfo.map((v) => ({ ddi: v.DDINumber !== undefined ? v.DDINumber : v.ddi, key: v.valueKey }));
        for (const r of parsed.timeLogs) {
          task.records.push({ time: r.time.getTime(), north: r.position.PositionNorth, east: r.position.PositionEast,
            status: r.position.PositionStatus, values: r.values });
        }
      }
      return task;
    }),
  };
  process.stdout.write(JSON.stringify(out));
}

main().catch((e) => {
  process.stderr.write(String(e && e.stack ? e.stack : e));
  process.exit(1);
});
