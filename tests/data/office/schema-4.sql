-- A database as kvOffice left it at schema version 4 (as version 3, with
-- the index that finds a unit's reports of a day): the tables of that version, word for word, and what
-- a farm had stored by then. {ID}, {BLOB} and {REAL} are the words the two
-- databases spell differently, X'..' a blob. Rows go in without ids, so they get 1, 2, ...
-- in the order written here.
CREATE TABLE schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version (version) VALUES (4);

CREATE TABLE units (id {ID}, val TEXT NOT NULL, num TEXT NOT NULL, first_seen BIGINT NOT NULL, last_upload BIGINT, last_report BIGINT, last_position_id BIGINT, UNIQUE (val, num));
CREATE TABLE received_files (id {ID}, file_name TEXT NOT NULL UNIQUE, blob TEXT NOT NULL, size BIGINT NOT NULL, received BIGINT NOT NULL, geometry_kept INTEGER NOT NULL DEFAULT 0);
CREATE TABLE received_shapes (received_id BIGINT NOT NULL REFERENCES received_files (id) ON DELETE CASCADE, seq INTEGER NOT NULL, points INTEGER NOT NULL, coords {BLOB} NOT NULL, speeds {BLOB}, PRIMARY KEY (received_id, seq));
CREATE TABLE fields (id {ID}, unit_id BIGINT NOT NULL REFERENCES units (id), number INTEGER NOT NULL, date_begin TEXT NOT NULL, date_end TEXT NOT NULL, name TEXT NOT NULL, uploaded BIGINT NOT NULL, UNIQUE (unit_id, number, date_begin));
CREATE TABLE field_files (id {ID}, field_id BIGINT NOT NULL REFERENCES fields (id), kind INTEGER NOT NULL, k INTEGER NOT NULL, file_name TEXT NOT NULL, blob TEXT NOT NULL, size BIGINT NOT NULL, area_text TEXT NOT NULL, area_m2 {REAL} NOT NULL, uploaded BIGINT NOT NULL, UNIQUE (field_id, kind, k));
CREATE TABLE shapes (id {ID}, file_id BIGINT NOT NULL REFERENCES field_files (id) ON DELETE CASCADE, field_id BIGINT NOT NULL REFERENCES fields (id), shape TEXT NOT NULL, k INTEGER NOT NULL, seq INTEGER NOT NULL, points INTEGER NOT NULL, coords {BLOB} NOT NULL, speeds {BLOB});
CREATE INDEX shapes_field ON shapes (field_id);
CREATE INDEX shapes_file ON shapes (file_id);
CREATE TABLE positions (id {ID}, unit_id BIGINT NOT NULL REFERENCES units (id), received BIGINT NOT NULL, lat {REAL} NOT NULL, lon {REAL} NOT NULL, fix_time BIGINT, status TEXT NOT NULL, mode TEXT NOT NULL, speed_kmh {REAL}, course_deg {REAL}, gps_sats INTEGER NOT NULL, glonass_sats INTEGER NOT NULL, wgs84_lat TEXT NOT NULL, wgs84_long TEXT NOT NULL, wgs84_date TEXT NOT NULL, wgs84_time TEXT NOT NULL, nmea_rmc TEXT NOT NULL, nmea_gpgsv TEXT NOT NULL, nmea_glgsv TEXT NOT NULL);
CREATE INDEX positions_unit ON positions (unit_id, id);
CREATE INDEX positions_unit_time ON positions (unit_id, (COALESCE(fix_time, received)));
CREATE TABLE users (id {ID}, name TEXT NOT NULL UNIQUE, password_hash TEXT NOT NULL, created BIGINT NOT NULL);
CREATE TABLE sessions (token_hash TEXT PRIMARY KEY, user_id BIGINT NOT NULL REFERENCES users (id), created BIGINT NOT NULL, expires BIGINT NOT NULL);

-- Unit 1 uploads and reports, unit 2 only reports, unit 3 has only sent a
-- file whose record never came.
INSERT INTO units (val, num, first_seen, last_upload, last_report, last_position_id) VALUES ('KV', '0042', 1765443000000, 1765444000000, 1765444300000, 4);
INSERT INTO units (val, num, first_seen, last_upload, last_report, last_position_id) VALUES ('KV', '0043', 1765443100000, NULL, 1765444200000, 3);
INSERT INTO units (val, num, first_seen, last_upload, last_report) VALUES ('KV', '0044', 1765443200000, NULL, NULL);

-- Field 3 of unit 1: its track, strips and measurement 1, recorded.
INSERT INTO received_files (file_name, blob, size, received) VALUES ('KV_0042_3_POLE.txt', '1111111111111111111111111111111111111111111111111111111111111111', 300, 1765443990000);
INSERT INTO received_files (file_name, blob, size, received) VALUES ('KV_0042_3_POLE.kml', '2222222222222222222222222222222222222222222222222222222222222222', 600, 1765443995000);
INSERT INTO received_files (file_name, blob, size, received) VALUES ('KV_0042_3_POLE_1.kml', '3333333333333333333333333333333333333333333333333333333333333333', 500, 1765443998000);
-- Unit 3's track, received and waiting for its record, with what was read from it.
INSERT INTO received_files (file_name, blob, size, received, geometry_kept) VALUES ('KV_0044_5_LUG.txt', 'c4677196ce19289ab9fd5f462e4f7da2f6941caa9d183eaf0a6882eb8053e62c', 343, 1765444100000, 1);
INSERT INTO received_shapes (received_id, seq, points, coords, speeds) VALUES (4, 0, 2, X'0000000000804240FFFFFFFFFFBF4B40FCF0197605804240FBF0197605C04B40', X'9A999999999928409A99999999992840');

INSERT INTO fields (unit_id, number, date_begin, date_end, name, uploaded) VALUES (1, 3, '11.12.2026 9:05:07', '11.12.2026 10:15:00', 'ПОЛЕ', 1765444000000);
INSERT INTO field_files (field_id, kind, k, file_name, blob, size, area_text, area_m2, uploaded) VALUES (1, -1, 0, 'KV_0042_3_POLE.txt', '1111111111111111111111111111111111111111111111111111111111111111', 300, '0', 0, 1765443990000);
INSERT INTO field_files (field_id, kind, k, file_name, blob, size, area_text, area_m2, uploaded) VALUES (1, 0, 0, 'KV_0042_3_POLE.kml', '2222222222222222222222222222222222222222222222222222222222222222', 600, '1500,5', 1500.5, 1765443995000);
INSERT INTO field_files (field_id, kind, k, file_name, blob, size, area_text, area_m2, uploaded) VALUES (1, 1, 1, 'KV_0042_3_POLE_1.kml', '3333333333333333333333333333333333333333333333333333333333333333', 500, '1000', 1000, 1765444000000);
INSERT INTO shapes (file_id, field_id, shape, k, seq, points, coords, speeds) VALUES (1, 1, 'track', 0, 0, 3, X'00000000008042400000000000C04B4000000000008042404087F9F202C04B400000000000804240800EF3E505C04B40', X'9A9999999999284000000000000029400000000000000000');
INSERT INTO shapes (file_id, field_id, shape, k, seq, points, coords, speeds) VALUES (2, 1, 'strip', 0, 0, 4, X'24D6E253008042400000000000C04B4024D6E253008042404087F9F202C04B40DC291DACFF7F42404087F9F202C04B40DC291DACFF7F42400000000000C04B40', NULL);
INSERT INTO shapes (file_id, field_id, shape, k, seq, points, coords, speeds) VALUES (3, 1, 'boundary', 1, 0, 4, X'00000000008042400000000000C04B40C0B2D2A4148042400000000000C04B40C0B2D2A41480424020D26F5F07C04B40000000000080424020D26F5F07C04B40', NULL);

-- Reports of units 1 and 2 in turn; unit 1's latest is the fourth.
INSERT INTO positions (unit_id, received, lat, lon, fix_time, status, mode, speed_kmh, course_deg, gps_sats, glonass_sats, wgs84_lat, wgs84_long, wgs84_date, wgs84_time, nmea_rmc, nmea_gpgsv, nmea_glgsv) VALUES (1, 1765444100000, 55.5, 37.0, 1765444099000, 'A', 'R', 10.0, 90.0, 12, 5, '5530,0000 N', '03700,0000 E', '11.12.2026', '09:08:19', '$GNRMC,090819.00,A,5530.0000,N,03700.0000,E,5.4,90.0,111226,,,R*00', '$GPGSV,*12;', '$GLGSV,*05;');
INSERT INTO positions (unit_id, received, lat, lon, fix_time, status, mode, speed_kmh, course_deg, gps_sats, glonass_sats, wgs84_lat, wgs84_long, wgs84_date, wgs84_time, nmea_rmc, nmea_gpgsv, nmea_glgsv) VALUES (1, 1765444200000, 55.55, 37.05, 1765444199000, 'A', 'R', 11.0, 91.0, 12, 5, '5533,0000 N', '03703,0000 E', '11.12.2026', '09:09:59', '$GNRMC,090959.00,A,5533.0000,N,03703.0000,E,5.9,91.0,111226,,,R*00', '$GPGSV,*12;', '$GLGSV,*05;');
INSERT INTO positions (unit_id, received, lat, lon, fix_time, status, mode, speed_kmh, course_deg, gps_sats, glonass_sats, wgs84_lat, wgs84_long, wgs84_date, wgs84_time, nmea_rmc, nmea_gpgsv, nmea_glgsv) VALUES (2, 1765444200000, 54.25, 36.5, NULL, 'A', 'A', NULL, NULL, 7, 0, '5415,0000 N', '03630,0000 E', '', '', '$GNRMC,,A,5415.0000,N,03630.0000,E,,,,,,A*00', '$GPGSV,*07;', '$GLGSV,*00;');
INSERT INTO positions (unit_id, received, lat, lon, fix_time, status, mode, speed_kmh, course_deg, gps_sats, glonass_sats, wgs84_lat, wgs84_long, wgs84_date, wgs84_time, nmea_rmc, nmea_gpgsv, nmea_glgsv) VALUES (1, 1765444300000, 55.6, 37.1, 1765444299000, 'A', 'R', 12.0, 92.0, 12, 5, '5536,0000 N', '03706,0000 E', '11.12.2026', '09:11:39', '$GNRMC,091139.00,A,5536.0000,N,03706.0000,E,6.5,92.0,111226,,,R*00', '$GPGSV,*12;', '$GLGSV,*05;');

-- The farm's manager (password "manager-password") with a session.
INSERT INTO users (name, password_hash, created) VALUES ('manager', '$argon2id$v=19$m=65536,t=2,p=1$oxwrNTKvIENYfW19lUo1Mg$CbW8WRxckii/KbNmJcdImHICSLSAc5cvcbYbA6lMEr4', 1765443000000);
INSERT INTO sessions (token_hash, user_id, created, expires) VALUES ('0f0e0d0c0b0a09080706050403020100ffeeddccbbaa99887766554433221100', 1, 1765443000000, 1765486200000);
