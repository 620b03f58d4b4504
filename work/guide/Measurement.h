#pragma once
// Area measurement: the command "Измерение" toggles between idle (SQUARE 0)
// and measuring (SQUARE = n). Every point stored while measuring carries the
// number; the track calendar works out the area later.
namespace kv::work {

class FieldWork;

// Ends the running measurement, or starts measurement MaxSquare + 1 and
// writes its number to the registry key SQUARES of the current field.
// Returns the new SQUARE value. Throws IniWriteError when the registry
// cannot be written (SQUARE and MaxSquare are set all the same).
int Measure(FieldWork& work);

} // namespace kv::work
