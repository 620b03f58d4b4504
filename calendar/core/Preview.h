#pragma once
// Starting the track preview program on the current field.
namespace kv::calendar {

// When the current field has a track and the preview program is installed:
// writes [Mode] Mode = "Demo" to Settings.ini and starts the program in the
// current directory, without arguments and without waiting. Otherwise does
// nothing. True when the program was started.
bool StartPreview();

} // namespace kv::calendar
