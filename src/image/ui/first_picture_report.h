// Timing of the first picture, for measuring how long the program takes from opening a file to showing it. With the
// environment variable ORVALEN_REPORT_FIRST_PICTURE set, the first time an image window draws a picture the program
// writes the times to the error stream and ends without the exit question (the records are not written), like a
// screenshot run.
#pragma once

namespace orv::ui {

class MainForm;

inline constexpr const char* kReportFirstPictureVariable = "ORVALEN_REPORT_FIRST_PICTURE";

// Called when an open of files begins (the first call counts).
void NoteOpenStarted();
// Called whenever an image window has drawn its picture.
void NoteFirstPicture(MainForm& main);

}  // namespace orv::ui
