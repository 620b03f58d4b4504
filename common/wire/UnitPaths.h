#pragma once
// Where the units send, on the server's base address ([Server] Url), and the
// part that carries an uploaded file. kvCalendar's upload and kvSync send
// the first two, kvGPS's position report the third; kvOffice serves them.
namespace kv::wire {

inline constexpr char kAddFilePath[] = "/trek_addFile.php"; // POST, multipart: one file
inline constexpr char kAddWorkPath[] = "/trek_addWork.php"; // GET: the record of that file
inline constexpr char kAddRtkPath[] = "/trek_addRtk.php";   // POST, multipart: a position report
inline constexpr char kFilePart[] = "myfile";               // the file's part of an upload

} // namespace kv::wire
